#include "ScenarioFixture.h"

#include "../support/ContentSample.h"

#include "core/LevelManager.h"
#include "hud/HudWidgets.h"
#include "platform/input/Screen.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "play/BonusKinds.h"
#include "play/BucketController.h"
#include "play/SandbagController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace sb;
using namespace sb::scenario;

// The winning scripts written by tools/bot (levelN_stageK_win.jsonl, K from 1): each starts the
// game at level N, wins the stages before K with Continue between them, and must win stage K.

namespace {

// The stored scripts the replays play: all of them while there are at most 100, else a sample
// (tests/support/ContentSample.h; SANDBAG_ALL_CONTENT=1 plays all).
std::vector<StoredScript> sampledScripts() {
    const std::vector<StoredScript> all = storedScripts();
    std::vector<std::pair<int, int>> slots;
    for (const StoredScript& st : all)
        slots.emplace_back(st.level, st.stage);
    const auto sample = sb::testing::contentSample(slots);
    std::vector<StoredScript> out;
    for (const StoredScript& st : all)
        if (sample.count({st.level, st.stage})) out.push_back(st);
    return out;
}

// What a bonus stage is poured for (its candies, tagged "seker", or the coins of a coins bonus)
// that the sand has not knocked away yet.
std::vector<std::string> candiesStanding(Scenario& s, int& total) {
    std::vector<std::string> out;
    total = 0;
    GameObject* stage = s.engine().world().findObjectOfType<LevelManager>(true)->activeStageObject.get();
    if (!stage) return out;
    stage->forEachInHierarchy([&](GameObject& o) {
        if (!o.compareTag("seker") && !o.compareTag("coin")) return;
        ++total;
        if (o.activeSelf()) out.push_back(o.name());
    });
    return out;
}

// WCAG contrast ratio of two opaque colours.
double contrast(const Color& a, const Color& b) {
    auto luminance = [](const Color& c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The candy counter's text is on screen, shows the count and reads against the plate behind it.
void expectCounterShown(Scenario& s, const TotalCandyTextController& counter) {
    const Text* text = counter.gameObject().getComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isActiveAndEnabled());
    EXPECT_EQ(text->text, std::to_string(counter.toplananSeker));
    const RectTransform* rt = text->rectTransform();
    ASSERT_NE(rt, nullptr);
    const Rect r = rt->screenRect();
    const Screen& screen = Screen::of(s.engine());
    EXPECT_TRUE(r.width > 0.f && r.height > 0.f && r.x >= 0.f && r.y >= 0.f && r.max().x <= screen.width &&
                r.max().y <= screen.height)
        << r.x << " " << r.y << " " << r.width << " " << r.height;
    const Image* plate = counter.transform().parent()->gameObject().getComponent<Image>();
    ASSERT_NE(plate, nullptr);
    EXPECT_TRUE(plate->isActiveAndEnabled());
    EXPECT_EQ(plate->color.a, 1.f);
    EXPECT_GE(contrast(text->color, plate->color), 4.5);
}

bool stageWon(Scenario& s, const LevelManager& lm, int stage) {
    if (lm.curStage != stage || !s.active("UICanvas/CompletedFinishPanel")) return false;
    const GameObject* object = lm.activeStageObject.get();
    return object && stageBucketsWon(*object);
}

// One script per slot of every level record, and none for a slot that does not exist.
TEST(BotScripts, EveryStageOfEveryLevelHasOne) {
    const auto cuts = recordedCuts();
    ASSERT_EQ(cuts.size(), 200u); // 10 worlds of 20 levels (docs/worlds.md)
    std::vector<std::pair<int, int>> expected, stored;
    for (std::size_t level = 0; level < cuts.size(); ++level)
        for (std::size_t stage = 0; stage < cuts[level].size(); ++stage)
            expected.emplace_back(static_cast<int>(level) + 1, static_cast<int>(stage));
    for (const StoredScript& st : storedScripts())
        stored.emplace_back(st.level, st.stage);
    EXPECT_EQ(stored, expected);
}

TEST(BotScripts, EveryStoredScriptWinsItsStage) {
    for (const StoredScript& st : sampledScripts()) {
        SCOPED_TRACE(st.file.filename().string());
        Scenario s("nofill", st.level);
        const auto steps = loadStored(st.level, st.stage);
        ASSERT_FALSE(steps.empty());
        s.app().setScript(steps);
        auto* lm = s.engine().world().findObjectOfType<LevelManager>(true);
        ASSERT_NE(lm, nullptr);
        const double end = steps.back().at + 10.0;
        while (!stageWon(s, *lm, st.stage) && s.engine().time().time < end)
            s.runFor(1.0 / 60.0);
        EXPECT_TRUE(stageWon(s, *lm, st.stage)) << "stage " << lm->curStage << " of level " << lm->curLevel;
        EXPECT_EQ(lm->curLevel, st.level);
        // A bonus stage's script shows every candy (or coin) within the sand's reach: it knocks
        // them all. A multiplier bonus plays for its buckets alone.
        int candies = 0;
        const auto standing = candiesStanding(s, candies);
        const StageConfig& slot = lm->ActiveLevelConfig->Stages[static_cast<std::size_t>(st.stage)];
        EXPECT_EQ(candies > 0, slot.IsBonus && slot.BonusKind != StageBonus::Multiplier);
        EXPECT_TRUE(standing.empty())
            << standing.size() << " of " << candies << " candies left, first " << standing.front();
        if (candies > 0 && find<TotalCandyTextController>(s)) {
            // Each candy counts once, however many grains hit it in its last frame.
            const int knocked = candies - static_cast<int>(standing.size());
            EXPECT_EQ(s.count(EventName::IsBonusMu), knocked);
            const auto* counter = find<TotalCandyTextController>(s);
            ASSERT_NE(counter, nullptr);
            EXPECT_EQ(counter->toplananSeker, 10 * knocked);
            expectCounterShown(s, *counter);
        }
    }
}

// Reached the way its script reaches it, each stage is lost by cuts above the sand until the
// record's cuts run out: a stage that forgives those wins without any aim.
TEST(BotScripts, EveryStoredStageIsLostByCutsAboveTheSand) {
    const auto cuts = recordedCuts();
    for (const StoredScript& st : sampledScripts()) {
        SCOPED_TRACE(st.file.filename().string());
        ASSERT_LE(static_cast<std::size_t>(st.level), cuts.size());
        ASSERT_LT(static_cast<std::size_t>(st.stage), cuts[static_cast<std::size_t>(st.level) - 1].size());
        const int allowed = cuts[static_cast<std::size_t>(st.level) - 1][static_cast<std::size_t>(st.stage)];
        ASSERT_GE(allowed, 1);
        Scenario s("nofill", st.level);
        const StagePlay stage = splitStored(loadStored(st.level, st.stage));
        s.app().setScript(stage.lead);
        auto* lm = s.engine().world().findObjectOfType<LevelManager>(true);
        ASSERT_NE(lm, nullptr);
        while (now(s) < stage.stageStart)
            s.runFor(1.0 / 60.0);
        ASSERT_EQ(lm->curStage, st.stage);
        // Half a frame late, so that no two steps of a gesture fall into one frame.
        const double t = now(s) + 0.1 + 0.5 / 60.0;
        // Into the bag where it is (a drifting bag may have gone out of the usual reach): the
        // knife's deepest point 0.9 right of the bag's centre, as 1.9 is for a bag at x 1.
        float depth = 1.9f;
        if (GameObject* stageObject = lm->activeStageObject.get())
            for (SandbagController* bag : s.engine().world().findObjectsOfType<SandbagController>(true))
                for (const Transform* p = &bag->transform(); p; p = p->parent())
                    if (&p->gameObject() == stageObject) depth = bag->transform().position().x + 0.9f;
        std::vector<Cut> careless;
        for (int i = 0; i < allowed; ++i)
            careless.push_back(Cut{t + 1.4 * i, {{3.2f, 3.f}, {3.2f, 3.9f}, {depth, 3.9f}, {3.2f, 3.9f}}});
        s.play(careless);
        const int completed = s.count(EventName::LevelCompleted);
        EXPECT_TRUE(s.runUntil(EventName::LevelFailed, 1.4 * allowed + 10.0));
        EXPECT_EQ(s.count(EventName::LevelCompleted), completed);
        EXPECT_EQ(lm->curStage, st.stage);
    }
}

// A script's pointer positions are pixels of the portrait reference screen: in a game view of
// another size (a bigger window, a phone taller than 9:16 that shows the stage larger, the
// letterboxed view of a wide one)
// the same script cuts the same place and wins the same stage.
TEST(BotScripts, AStoredScriptWinsAtEveryViewSize) {
    for (const Screen size :
         {Screen{540, 960}, Screen{1080, 1920}, Screen{1080, 2340}, Screen{1170, 2532}, Screen{405, 720}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(size.width)) + "x" +
                     std::to_string(static_cast<int>(size.height)));
        Scenario s("nofill", 1);
        Screen::of(s.engine()) = size;
        const auto steps = loadStored(1, 0);
        ASSERT_FALSE(steps.empty());
        s.app().setScript(steps);
        EXPECT_TRUE(s.runUntil(EventName::LevelCompleted, steps.back().at + 5.0));
        EXPECT_EQ(s.count(EventName::FirstTear), 1);
    }
}

// The scripts are run as `sandbag --level N`: the level is stored before the first scene loads,
// so the level manager starts there and keeps it.
TEST(BotScripts, TheLevelOptionStartsTheGameAtThatLevel) {
    std::string error;
    auto options = parseRunOptions(
        {"--headless", "--scene", "Main", "--ads", "nofill", "--level", "3", "--quiet"}, error);
    ASSERT_TRUE(options) << error;
    GameApp app(*options);
    ASSERT_TRUE(app.boot(error)) << error;
    app.frame(Engine::kHeadlessStep);
    const auto* lm = app.engine().world().findObjectOfType<LevelManager>(true);
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->curLevel, 3);
    EXPECT_EQ(app.engine().settings().getInt("Level", 0), 3);

    for (const char* bad : {"0", "-2", "x"})
        EXPECT_FALSE(parseRunOptions({"--level", bad}, error)) << bad;
    EXPECT_NE(error.find("--level"), std::string::npos);
}

} // namespace
