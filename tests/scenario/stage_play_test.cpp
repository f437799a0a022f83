#include "ScenarioFixture.h"

#include "core/LevelManager.h"
#include "hud/UIManager.h"
#include "play/BucketController.h"
#include "play/KnifeController.h"
#include "play/SandbagController.h"
#include "play/StageStars.h"
#include "store/ZenkStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

using namespace sb;
using namespace sb::scenario;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const std::string kCompleted = "UICanvas/CompletedFinishPanel";
const std::string kFailed = "UICanvas/FailedPanel";
const std::string kContinue = "UICanvas/CompletedFinishPanel/Card/ContinueButton";

// The coins the stars of the completed levels paid (tests/scenario/stars_test.cpp): each run
// starts with none stored, so every stored star was paid once.
int starCoins(Scenario& s) {
    int stars = 0;
    for (const char c : s.engine().settings().getString(StageStars::kStoredKey, ""))
        stars += StageStars::bestOf(std::string(1, c), 1);
    return stars * 25;
}

// The knife rests at (3.2, 3) right of the bag, whose right face is at x = 1.6 (the bag spans
// y 2..4); its blade reaches 0.7 forward, so x = 2.1 puts the blade in the bag. One stab makes
// one tear at height y, made when the blade leaves.
Cut stab(double at, float y) {
    return Cut{at, {{3.2f, 3.f}, {3.2f, y}, {2.1f, y}, {3.2f, y}}};
}

// Level 8 has a bucket each side: a stab from the right, then round over the bag to a lower
// stab from the left, in one gesture.
Cut bothSides(double at, float rightY) {
    return Cut{at,
               {{3.2f, 3.f},
                {3.2f, rightY},
                {2.1f, rightY},
                {3.2f, rightY},
                {3.2f, 5.f},
                {-1.2f, 5.f},
                {-1.2f, 2.05f},
                {-0.1f, 2.05f},
                {-1.2f, 2.05f}},
               15.f};
}

// The low cut that wins level 1 and the first stage of level 2; the second stage of level 2
// hangs its bag higher, over a bucket further out, and is won from the middle of the face.
constexpr float kGoodCut = 2.2f;
constexpr float kLevel2Stage2Cut = 2.8f;
constexpr float kHighCut = 3.9f;

void winStage(Scenario& s, float y = kGoodCut) {
    const double now = s.engine().time().time;
    s.play({stab(now + 0.2, y)});
    ASSERT_TRUE(s.runUntil(EventName::LevelCompleted, 8.0));
    s.runFor(0.3);
}

TEST(StagePlay, ALowCutFillsTheBucketAndCompletesTheStage) {
    Scenario s;
    s.runFor(0.5);
    winStage(s);
    EXPECT_EQ(s.count(EventName::FirstTear), 1);
    EXPECT_EQ(s.count(EventName::LevelCompleted), 1);
    EXPECT_EQ(s.count(EventName::LevelFailed), 0);
    EXPECT_EQ(s.analytics("level_success"), (std::vector<std::string>{"1001"}));
    EXPECT_EQ(UIManager::Golden(s.engine()), 100 + starCoins(s));
    EXPECT_TRUE(s.active(kCompleted));
    const auto* bucket = find<BucketController>(s);
    ASSERT_NE(bucket, nullptr);
    EXPECT_TRUE(bucket->IsFull());
    EXPECT_FALSE(bucket->enabled());
    EXPECT_EQ(find<KnifeController>(s)->KalanYirtikSayisi, 3);
}

// The equipped skin shows at start-up and at once after equipping another, through the item's
// own equip action, with nothing to warn about.
TEST(StagePlay, TheKnifeShowsTheEquippedSkin) {
    Scenario s("fill", 0, "5:0:1|3:1:1|");
    s.runFor(0.1);
    const Transform& knife = find<KnifeController>(s)->transform();
    auto shown = [&] {
        std::vector<std::size_t> on;
        for (std::size_t i = 0; i < knife.childCount(); ++i)
            if (knife.child(i).gameObject().activeSelf()) on.push_back(i);
        return on;
    };
    ASSERT_EQ(knife.childCount(), 12u);
    EXPECT_EQ(shown(), std::vector<std::size_t>{3});
    find<ZenkStore>(s)->StoreItemClick(5);
    EXPECT_EQ(shown(), std::vector<std::size_t>{5});
    s.runFor(0.1);
    EXPECT_EQ(shown(), std::vector<std::size_t>{5});
    for (const LogMessage& m : s.engine().log().recent())
        EXPECT_NE(m.kind, LogKind::Warning) << m.message;
}

TEST(StagePlay, HighCutsUseUpTheTearsAndTheFailPanelFollows) {
    Scenario s;
    s.runFor(0.5);
    s.play({stab(0.6, kHighCut), stab(2.0, kHighCut), stab(3.4, kHighCut), stab(4.8, kHighCut)});
    ASSERT_TRUE(s.runUntil(EventName::LevelFailed, 9.0));
    const Raised failed = *s.first(EventName::LevelFailed);
    const auto* knife = find<KnifeController>(s);
    EXPECT_EQ(knife->KalanYirtikSayisi, 0);
    EXPECT_TRUE(knife->Gameover);
    const auto* bag = find<SandbagController>(s);
    EXPECT_GT(bag->RemainingSandAmount, 0.6f * bag->InitialSandAmount); // sand left above every tear
    EXPECT_EQ(s.analytics("level_failed"), (std::vector<std::string>{"1001"}));
    EXPECT_FALSE(s.active(kFailed));
    s.runFor(0.15);
    EXPECT_FALSE(s.active(kFailed));
    s.runFor(0.1);
    EXPECT_TRUE(s.active(kFailed));
    EXPECT_NEAR(s.engine().time().time - failed.time, 0.25, 0.02);
    EXPECT_EQ(s.count(EventName::LevelCompleted), 0);
}

TEST(StagePlay, ABagEmptiedBelowTheRequirementFailsWithTearsLeft) {
    Scenario s;
    s.runFor(0.5);
    // A requirement that the whole bag cannot meet: the lowest cut empties it into the bucket
    // and onto the ground.
    find<BucketController>(s)->requiredFillRatio = 99.f;
    s.play({stab(0.6, 2.02f)});
    ASSERT_TRUE(s.runUntil(EventName::SandbagEmpty, 9.0));
    if (s.count(EventName::LevelFailed) == 0) {
        // The stream may have stopped in the step that emptied the bag; the next tear then
        // finds nothing to pour.
        s.play({stab(s.engine().time().time + 0.1, 2.5f)});
        ASSERT_TRUE(s.runUntil(EventName::LevelFailed, 3.0));
    }
    const auto* knife = find<KnifeController>(s);
    EXPECT_GT(knife->KalanYirtikSayisi, 0);
    EXPECT_FALSE(knife->Gameover);
    EXPECT_TRUE(knife->bucketEmpty);
    EXPECT_FALSE(find<BucketController>(s)->IsFull());
    EXPECT_LE(find<SandbagController>(s)->RemainingSandAmount, 0.f);
    s.runFor(0.3);
    EXPECT_TRUE(s.active(kFailed));
}

TEST(StagePlay, ContinueAfterTheLastStageStartsTheNextLevelAndSavesIt) {
    Scenario s;
    s.runFor(0.5);
    winStage(s);
    s.press(kContinue);
    s.runFor(0.3);
    auto* lm = find<LevelManager>(s);
    EXPECT_EQ(lm->curLevel, 2);
    EXPECT_EQ(lm->curStage, 0);
    EXPECT_EQ(s.storedInt("Level"), 2);
    EXPECT_EQ(s.storedInt("ad_counter"), 0); // level 1 counts no stage ends
    EXPECT_FALSE(s.active(kCompleted));
    // The new stage plays: its knife has the new budget and tears again.
    EXPECT_EQ(find<KnifeController>(s)->KalanYirtikSayisi, 3);
    winStage(s);
    EXPECT_EQ(UIManager::Golden(s.engine()), 200 + starCoins(s));
}

TEST(StagePlay, FromLevelTwoEveryContinueCountsTowardsAnInterstitial) {
    Scenario s("nofill", 2);
    s.runFor(0.5);
    winStage(s);
    s.press(kContinue);
    s.runFor(0.3);
    EXPECT_EQ(s.storedInt("ad_counter"), 1);
    EXPECT_EQ(find<LevelManager>(s)->curStage, 1);
    winStage(s, kLevel2Stage2Cut);
    s.press(kContinue);
    s.runFor(0.3);
    // Due at two, but none could be shown: the counter keeps growing.
    EXPECT_EQ(s.storedInt("ad_counter"), 2);
    EXPECT_EQ(find<LevelManager>(s)->curLevel, 3);
}

TEST(StagePlay, TwoBucketsEachCompleteTheStageAndPay) {
    // Level 8 brings the second bucket: both of its stages have one each side of the bag.
    Scenario s("nofill", 8);
    s.runFor(0.5);
    for (int stage = 0; stage < 2; ++stage) {
        const int before = s.count(EventName::LevelCompleted);
        s.play({bothSides(s.engine().time().time + 0.2, 2.2f)});
        for (int i = 0; i < 600 && s.count(EventName::LevelCompleted) < before + 2; ++i)
            s.runFor(1.0 / 60.0);
        ASSERT_EQ(s.count(EventName::LevelCompleted), before + 2) << "stage " << stage;
        EXPECT_EQ(find<KnifeController>(s)->yirtikSayisi, 2);
        s.runFor(0.3);
        s.press(kContinue);
        s.runFor(0.3);
    }
    EXPECT_EQ(UIManager::Golden(s.engine()), 400 + starCoins(s));
    EXPECT_EQ(s.analytics("level_success"), (std::vector<std::string>(4, "8001")));
    EXPECT_EQ(find<LevelManager>(s)->curLevel, 9);
}

// The recorded scripts, as the headless runner plays them (`--script`).
TEST(StagePlay, TheRecordedScriptsWinAndLoseTheirLevels) {
    struct Case {
        const char* script;
        int startLevel;
        int endLevel;
        int coins;
        bool failed;
    };
    const Case cases[] = {
        {"level1_win", 1, 2, 100, false},
        {"level1_lose", 1, 1, 0, true},
        {"level2_win", 2, 3, 200, false},
        {"level8_win", 8, 9, 400, false},
    };
    for (const Case& c : cases) {
        Scenario s("nofill", c.startLevel);
        std::string error;
        auto steps =
            loadScript(std::string(SANDBAG_TEST_DATA_DIR) + "/scripts/" + c.script + ".jsonl", error);
        ASSERT_TRUE(steps) << error;
        s.app().setScript(*steps);
        s.runFor(steps->back().at + 1.0);
        EXPECT_EQ(find<LevelManager>(s)->curLevel, c.endLevel) << c.script;
        EXPECT_EQ(s.storedInt("Level"), c.endLevel) << c.script;
        EXPECT_EQ(UIManager::Golden(s.engine()), c.coins + starCoins(s)) << c.script;
        EXPECT_EQ(s.count(EventName::LevelFailed) > 0, c.failed) << c.script;
        EXPECT_EQ(s.active(kFailed), c.failed) << c.script;
    }
}

TEST(StagePlay, SkipWithAFailedRewardKeepsTheFailPanel) {
    Scenario s("displayfail");
    s.runFor(0.5);
    s.play({stab(0.6, kHighCut), stab(2.0, kHighCut), stab(3.4, kHighCut), stab(4.8, kHighCut)});
    ASSERT_TRUE(s.runUntil(EventName::LevelFailed, 9.0));
    s.runFor(3.0); // the rewarded ad has loaded by now
    ASSERT_TRUE(s.active(kFailed));
    GameObject* stage = find<LevelManager>(s)->activeStageObject.get();
    s.press("UICanvas/FailedPanel/Card/SkipButton");
    s.runFor(2.0);
    EXPECT_TRUE(s.active(kFailed));
    EXPECT_EQ(find<LevelManager>(s)->activeStageObject.get(), stage);
    EXPECT_EQ(s.count(EventName::FailPanelClose), 0);
}

TEST(StagePlay, BonusCoinsWithAFailedRewardStillPayAndAdvance) {
    Scenario s("displayfail");
    s.runFor(3.0);
    winStage(s);
    ASSERT_EQ(UIManager::Golden(s.engine()), 100 + starCoins(s));
    s.press("UICanvas/CompletedFinishPanel/Card/CollectCoinsButton");
    s.runFor(2.0);
    EXPECT_EQ(UIManager::Golden(s.engine()), 300 + starCoins(s));
    EXPECT_EQ(find<LevelManager>(s)->curLevel, 2);
    EXPECT_FALSE(s.active(kCompleted));
}

} // namespace

// A stage whose bucket already meets its requirement when it loads, with no win effect to wait
// for, completes once when Continue loads it from inside a frame (the camera then reports its
// arrival twice, and each report enables the stage's buckets).
TEST(StagePlay, ABucketFullAtLoadCompletesOnce) {
    Scenario s;
    {
        const fs::path file = s.root / "content" / "templates" / "stages" / "level2_a.json";
        json j = json::parse(std::ifstream(file));
        std::function<void(json&)> fill = [&](json& o) {
            if (o.contains("components"))
                for (json& c : o["components"])
                    if (c["type"] == "BucketController") c["m"] = 100000;
            if (!o.contains("children")) return;
            json kept = json::array();
            for (json& child : o["children"]) {
                if (child.value("template", "") == "play/WinEffect") continue;
                fill(child);
                kept.push_back(child);
            }
            o["children"] = kept;
        };
        fill(j);
        std::ofstream(file) << j.dump();
    }
    s.runFor(0.5);
    winStage(s);
    s.press(kContinue);
    s.runFor(1.0);
    EXPECT_EQ(find<LevelManager>(s)->curLevel, 2);
    EXPECT_EQ(s.count(EventName::LevelCompleted), 2);
    EXPECT_EQ(UIManager::Golden(s.engine()), 200 + starCoins(s));
    EXPECT_EQ(s.analytics("level_success"), (std::vector<std::string>{"1001", "2001"}));
}
