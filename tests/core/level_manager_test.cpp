#include "ads/AdsTypes.h"
#include "analytics/Analytics.h"
#include "analytics/AnalyticsRegistration.h"
#include "core/CoreTypes.h"
#include "core/EventManager.h"
#include "core/LevelManager.h"
#include "core/LevelRecords.h"
#include "core/StageGauges.h"
#include "platform/content/Registration.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UiTypes.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace sb;

namespace {

// A bucket and a bag that tests fill by hand.
struct FakeBucket : Component, BucketGauge {
    float required = 50.f, current = 0.f;
    float RequiredFillRatio() const override { return required; }
    // The gauge is capped at the requirement while current is not, so a bucket with 70 of 50
    // counts as 50 and overfilling one cannot make up for another.
    float GetFillRatio() const override { return std::min(current, required); }
    bool IsFull() const override { return current >= required; }
};
struct FakeBag : Component, SandbagGauge {
    float remaining = 300.f, initial = 300.f;
    float RemainingSand() const override { return remaining; }
    float InitialSand() const override { return initial; }
};

struct Heard {
    std::string name;
    EventParam p;
};

// Level records of our own, `records` of them: level 1 has one stage, every other level two, all
// plain objects.
std::filesystem::path levelContent(int records = 30) {
    const auto d = std::filesystem::temp_directory_path() /
                   ("sandbag-levels-" + std::to_string(::getpid()) + "-" + std::to_string(records));
    if (std::filesystem::exists(d)) return d;
    std::filesystem::create_directories(d / "resources" / "Config");
    std::filesystem::create_directories(d / "templates" / "stages");
    std::filesystem::create_directories(d / "scenes");
    std::ofstream(d / "templates" / "stages" / "plain.json") << R"({"name": "Stage"})";
    for (int level = 1; level <= records; ++level) {
        std::ofstream out(d / "resources" / "Config" / ("Level" + std::to_string(level) + ".json"));
        out << R"({"type": "LevelConfig", "Stages": [{"Stage": "stages/plain", "MaxStabCount": 3})";
        if (level > 1) out << R"(, {"Stage": "stages/plain", "MaxStabCount": 2, "IsBonus": true})";
        out << "]}";
    }
    return d;
}

class LevelManagerTest : public ::testing::Test {
protected:
    explicit LevelManagerTest() { start(); }

    void start(int records = 30) {
        trace.clear();
        lm = nullptr;
        engine.reset();
        Engine::Options o;
        o.contentDir = levelContent(records);
        engine = std::make_unique<Engine>(o);
        if (stored) {
            for (const auto& [k, v] : *stored)
                engine->settings().setInt(k, v);
        }
        Registry& r = engine->registry();
        registerUiTypes(r);
        registerCoreTypes(r);
        registerAnalyticsTypes(r);
        registerAdsTypes(r);
        r.component<FakeBucket>("FakeBucket");
        r.component<FakeBag>("FakeBag");
        engine->world().createObject("EventManager").addComponent<EventManager>();
        EventManager::SetRaiseObserver([this](std::string_view n, const EventParam& p) {
            if (n != EventName::SandAmountChanged) trace.push_back({std::string(n), p});
        });
        lm = &engine->world().createObject("LevelManager").addComponent<LevelManager>();
    }
    // Restarts the application on the same stored settings.
    void restart() {
        stored = std::vector<std::pair<std::string, int>>{};
        for (const auto& e : engine->settings().all()) {
            if (auto* v = std::get_if<int>(&e.value)) stored->emplace_back(e.key, *v);
        }
        start();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& h : trace)
            out.push_back(h.name);
        return out;
    }
    std::vector<std::string> analyticsLevels(const char* type) const {
        std::vector<std::string> out;
        for (const auto& e : Analytics::EventLogSnapshot()) {
            auto j = nlohmann::json::parse(e);
            if (j["type"] == type) out.push_back(j["level_id"]);
        }
        return out;
    }

    std::optional<std::vector<std::pair<std::string, int>>> stored;
    std::unique_ptr<Engine> engine;
    LevelManager* lm = nullptr;
    std::vector<Heard> trace;
};

TEST_F(LevelManagerTest, AFreshInstallStartsLevelOneAndRaisesTheLoadEventsInOrder) {
    EXPECT_EQ(engine->settings().getInt("Level", 0), 1);
    EXPECT_EQ(lm->curLevel, 1);
    EXPECT_EQ(lm->curStage, 0);
    // Level 1 has one stage: its only stage is the last.
    EXPECT_EQ(names(), (std::vector<std::string>{"CurNextLevel", "LevelStageGecis", "LevelDegisti",
                                                 "CurrentStage", "BucketFillCondition", "StageLoaded"}));
    EXPECT_EQ(trace[0].p.ParamInt, 1);
    EXPECT_EQ(trace[1].p.ParamInt, 1);
    ASSERT_NE(trace[5].p.ParamStageConfig, nullptr);
    EXPECT_EQ(trace[5].p.ParamStageConfig->resourcePath, "Config/Level1");
    EXPECT_EQ(analyticsLevels("level_start"), (std::vector<std::string>{"1001"}));
}

TEST_F(LevelManagerTest, LevelNumbersRepeatTheRecordsTheContentHoldsButKeepCounting) {
    const struct {
        int records, level, record;
    } cases[] = {
        {30, 30, 30},  {30, 31, 1},     {30, 60, 30},  {30, 61, 1},     {30, 7, 7},    {200, 30, 30},
        {200, 31, 31}, {200, 200, 200}, {200, 201, 1}, {200, 400, 200}, {200, 401, 1}, {200, 219, 19},
    };
    for (const auto& c : cases) {
        if (engine->resources().contentDir() != levelContent(c.records)) start(c.records);
        trace.clear();
        lm->LoadLevel(c.level, nullptr, false);
        const std::string label = std::to_string(c.records) + " records, level " + std::to_string(c.level);
        EXPECT_EQ(lm->recordCount(), c.records) << label;
        EXPECT_EQ(trace.front().name, "CurNextLevel") << label;
        EXPECT_EQ(trace.front().p.ParamInt, c.level) << label;
        EXPECT_EQ(lm->ActiveStageConfig->resourcePath, "Config/Level" + std::to_string(c.record)) << label;
        EXPECT_EQ(lm->curRecord, c.record) << label;
        EXPECT_EQ(lm->GetAnalyticsLevel(), std::to_string(c.level * 1000 + 1)) << label;
    }
}

TEST(LevelRecords, TheCountIsTheHighestRecordFileAndOnlyRecordFilesCount) {
    const auto dir = std::filesystem::temp_directory_path() / ("sandbag-count-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    EXPECT_EQ(countLevelRecords(dir), 0) << "no folder";
    std::filesystem::create_directories(dir / "resources" / "Config" / "Level90.json"); // a folder
    std::filesystem::create_directories(dir / "resources" / "Config" / "Old");
    for (const char* name : {"Level1.json", "Level2.json", "Level12.json", "Level012.json", "Level40.txt",
                             "Level.json", "Level3a.json", "LevelX.json", "Old/Level70.json"})
        std::ofstream(dir / "resources" / "Config" / name) << "{}";
    // A gap (3 to 11) does not shift the records after it: the missing ones fail when played.
    EXPECT_EQ(countLevelRecords(dir), 12);
    std::filesystem::remove_all(dir);

    const struct {
        int level, count, record;
    } cases[] = {{1, 30, 1}, {30, 30, 30}, {0, 30, 30},          {-1, 30, 29},
                 {5, 1, 1},  {5, 0, 1},    {2147483647, 200, 47}};
    for (const auto& c : cases)
        EXPECT_EQ(levelRecordNumber(c.level, c.count), c.record) << c.level << " of " << c.count;
}

TEST_F(LevelManagerTest, CompletingTheLastStageOfLevelFourStartsLevelFiveAcrossARestart) {
    lm->LoadLevel(4, nullptr, false);
    lm->LoadNextStage(); // stage 1 of 2: the last
    EXPECT_EQ(lm->curStage, 1);
    trace.clear();
    lm->LoadNextStage();
    EXPECT_EQ(names().front(), "LevelStageClear");
    EXPECT_TRUE(trace.front().p.ParamBool);
    EXPECT_EQ(lm->curLevel, 5);
    EXPECT_EQ(lm->curStage, 0);
    // The new level is already saved at this point, with no frame run in between, so a restart
    // right after resumes there.
    EXPECT_EQ(engine->settings().getInt("Level", 0), 5);
    restart();
    EXPECT_EQ(lm->curLevel, 5);
}

TEST_F(LevelManagerTest, RestartAndRefreshSequences) {
    lm->LoadLevel(7, nullptr, false);
    lm->LoadNextStage();
    engine->runFrames(1);
    trace.clear();
    // Restart keeps the second stage and leaves out the level markers; Refresh(0) goes back to the
    // first stage and raises them again.
    lm->Restart();
    EXPECT_EQ(names(), (std::vector<std::string>{"LevelDegisti", "CurrentStage", "BucketFillCondition",
                                                 "StageLoaded", "RestartClick"}));
    EXPECT_EQ(lm->curStage, 1);
    trace.clear();
    lm->Refresh(0);
    // The markers of the level in play go before the level makes its own again.
    EXPECT_EQ(names(),
              (std::vector<std::string>{"LevelStageClear", "CurNextLevel", "LevelStageGecis", "StageDegisti",
                                        "CurrentStage", "BucketFillCondition", "StageLoaded"}));
    EXPECT_TRUE(trace.front().p.ParamBool);
    EXPECT_EQ(lm->curStage, 0);
    engine->runFrames(1);
    // Exactly one stage object is left once the frame is over.
    EXPECT_EQ(engine->world().findGameObjectsWithTag("Untagged").size() > 0, true);
    int stages = 0;
    for (GameObject* r : engine->world().roots())
        stages += r->name() == "Stage";
    EXPECT_EQ(stages, 1);
}

TEST_F(LevelManagerTest, BadStageIndexesAndMissingRecordsLeaveTheStageInPlace) {
    GameObject* before = lm->activeStageObject.get();
    trace.clear();
    // Level 1 has only index 0, so both calls are out of range, one on each side; they must be
    // turned down before any event is raised.
    lm->LoadStage(5, nullptr, false);
    lm->LoadStage(-1, nullptr, false);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(lm->activeStageObject.get(), before);

    const auto dir =
        std::filesystem::temp_directory_path() / ("sandbag-lm-broken-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "resources" / "Config");
    // The templates are copied whole, so what stops level 2 from loading is its cut-off JSON and
    // not a missing stage.
    std::filesystem::copy(levelContent() / "templates", dir / "templates",
                          std::filesystem::copy_options::recursive);
    std::ofstream(dir / "resources" / "Config" / "Level2.json")
        << "{\"type\": \"LevelConfig\", \"Stages\": [";
    engine->resources().setContentDir(dir);
    lm->LoadLevel(2, nullptr, false);
    EXPECT_TRUE(engine->log().contains("resources/Config/Level2.json"));
    EXPECT_TRUE(engine->log().contains("LEVELS: level 2 cannot be played"));
    EXPECT_EQ(lm->curLevel, 1);
    EXPECT_EQ(lm->activeStageObject.get(), before);
}

TEST_F(LevelManagerTest, ABrokenOrMissingRecordIsSkippedWithOneLineAndThePlayGoesOn) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("sandbag-lm-skip-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::copy(levelContent(), dir, std::filesystem::copy_options::recursive);
    std::filesystem::remove(dir / "resources" / "Config" / "Level5.json");
    std::ofstream(dir / "resources" / "Config" / "Level6.json")
        << "{\"type\": \"LevelConfig\", \"Stages\": [";
    engine->resources().setContentDir(dir);
    engine->settings().setInt("Level", 4);
    engine->log().clearRecent();
    lm->LoadLevel(4, nullptr, false);
    lm->LoadNextStage();
    lm->LoadNextStage(); // level 4 done: 5 and 6 cannot be played, 7 is
    EXPECT_EQ(lm->curLevel, 7);
    EXPECT_EQ(lm->curStage, 0);
    EXPECT_EQ(engine->settings().getInt("Level", 0), 7);
    for (const char* line : {"LEVELS: level 5 cannot be played", "LEVELS: level 6 cannot be played",
                             "resources/Config/Level5.json", "resources/Config/Level6.json"})
        EXPECT_EQ(engine->log().count(line), 1u) << line;

    // A stored level whose record is broken starts the next playable one and stays stored.
    engine->settings().setInt("Level", 35); // record 5
    lm->LoadLastLevel();
    EXPECT_EQ(lm->curLevel, 37);
    EXPECT_EQ(engine->settings().getInt("Level", 0), 35);
    std::filesystem::remove_all(dir);
}

TEST_F(LevelManagerTest, TheInterstitialIsDueEverySecondCountedStageEndFromLevelTwo) {
    lm->ContinueButton(); // level 1: not counted, not even written
    EXPECT_FALSE(engine->settings().hasKey("ad_counter"));
    EXPECT_EQ(lm->curLevel, 2); // level 1 has one stage: continue went on to level 2
    lm->ContinueButton();
    EXPECT_EQ(engine->settings().getInt("ad_counter", -1), 1);
    lm->ContinueButton(); // due: requested (no ad is loaded in this test, so nothing resets it)
    EXPECT_EQ(engine->settings().getInt("ad_counter", -1), 2);
    lm->ContinueButton();
    EXPECT_EQ(engine->settings().getInt("ad_counter", -1), 3);
    lm->ResetAdCounter();
    lm->NoThanksButton(); // a try-again counts whatever the level
    EXPECT_EQ(engine->settings().getInt("ad_counter", -1), 1);
}

TEST_F(LevelManagerTest, NoThanksRebuildsTheStageBetweenItsHudEvents) {
    lm->LoadLevel(3, nullptr, false);
    trace.clear();
    lm->NoThanksButton();
    EXPECT_EQ(names(),
              (std::vector<std::string>{"LevelStageClear", "FailPanelClose", "StageDegisti", "CurrentStage",
                                        "BucketFillCondition", "StageLoaded", "LevelStageGecis"}));
    // The flag is false for a stage tried again and true when a level is finished or refreshed.
    EXPECT_FALSE(trace[0].p.ParamBool);
    // The first of two stages gives 0 here, where the only stage of level 1 gave 1.
    EXPECT_EQ(trace.back().p.ParamInt, 0);
}

TEST_F(LevelManagerTest, GaugesAndTheStageCheckReadTheStagesBucketsAndBags) {
    GameObject& stage = *lm->activeStageObject.get();
    auto& b1 = stage.addComponent<FakeBucket>();
    auto& b2 = stage.addComponent<FakeBucket>();
    auto& bag = stage.addComponent<FakeBag>();
    b2.required = 30.f;
    lm->LoadStageRequirements();
    EXPECT_EQ(lm->totalRequiredFillRatio, 80.f);
    EXPECT_EQ(lm->totalSandbagRequiredFillRatio, 300.f);

    std::vector<float> gauges;
    EventManager::SetRaiseObserver([&](std::string_view n, const EventParam& p) {
        if (n == EventName::SandAmountChanged) gauges.push_back(p.ParamFloat);
    });
    b1.current = 70.f; // capped at 50
    b2.current = 10.f;
    bag.remaining = 150.f;
    engine->runFrames(1);
    ASSERT_EQ(gauges.size(), 2u);
    EXPECT_FLOAT_EQ(gauges[0], 60.f / 80.f);
    EXPECT_FLOAT_EQ(gauges[1], 149.f / 300.f);

    // On a multiplier bonus stage one bucket wins: the bucket gauge is the fullest one's share.
    StageConfig multiplier;
    multiplier.IsBonus = true;
    multiplier.BonusKind = StageBonus::Multiplier;
    const StageConfig* before = lm->ActiveStageConfig;
    lm->ActiveStageConfig = &multiplier;
    gauges.clear();
    engine->runFrames(1);
    ASSERT_EQ(gauges.size(), 2u);
    EXPECT_FLOAT_EQ(gauges[0], 1.f) << "b1 holds its 50 of 50";
    lm->ActiveStageConfig = before;

    // Full buckets alone never advance: only the win flag does.
    b2.current = 30.f;
    const int stageBefore = lm->curStage;
    engine->runFrames(1);
    EXPECT_EQ(lm->curStage, stageBefore);
    EXPECT_EQ(lm->curLevel, 1);
}

TEST_F(LevelManagerTest, OutcomesAreRecordedUnderTheLevelId) {
    lm->LoadLevel(7, nullptr, false);
    // Raising the event by hand is enough to write the record; 7001 stands for level 7, first
    // stage.
    EventManager::TriggerEvent(EventName::LevelCompleted);
    EventManager::TriggerEvent(EventName::LevelFailed);
    EXPECT_EQ(analyticsLevels("level_success"), (std::vector<std::string>{"7001"}));
    EXPECT_EQ(analyticsLevels("level_failed"), (std::vector<std::string>{"7001"}));
}

} // namespace
