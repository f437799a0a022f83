#include "ScenarioFixture.h"

#include "core/LevelConfig.h"
#include "core/LevelManager.h"
#include "hud/HudWidgets.h"
#include "platform/engine/Engine.h"
#include "play/BucketController.h"
#include "play/SandbagController.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

using namespace sb;
using namespace sb::scenario;

// The stages of the combination records of worlds 5 to 7 (levels 81 to 140), each alone: the
// stage's own steps from its stored script (see bot_scripts_test.cpp) win it, careless cuts lose
// it.

namespace {

// The knife rests at (3.2, 3) right of the bag (x 0.4..1.6, y 2..4); x = 2.1 puts the blade in.
Cut stab(double at, float y, float depth = 2.1f) {
    return Cut{at, {{3.2f, 3.f}, {3.2f, y}, {depth, y}, {3.2f, y}}};
}

struct StageRun {
    const char* name;
    int level;
    int stage;
    // A first cut at the wrong height: too little sand reaches the bucket, or it lands on a prop
    // (0: the stage forgives the height, the props are its test). On a stage with a bucket each
    // side, the wrong cut is the right face alone at this height.
    float wrongY = 2.7f;
    // How deep a careless cut goes: a drifting bag is met further in.
    float depth = 2.1f;
    bool bonus = false;
    bool twoSided = false;
    // The stage asks for more than the cut (boards, shelves, cubes): its script does it first,
    // and without it the script's cut loses.
    bool needsPrep = false;
};

const StageRun kRuns[] = {
    {.name = "level13_a", .level = 81, .stage = 0},
    {.name = "level13_b", .level = 81, .stage = 1, .wrongY = 2.6f}, // a higher cut feeds the pile
    {.name = "level13_c", .level = 81, .stage = 2, .wrongY = 3.3f}, // a cut this high pours too little
    {.name = "level14_a", .level = 86, .stage = 0},
    {.name = "level14_b", .level = 86, .stage = 1}, // the bucket is left of the bag
    // The bag hangs left of the knife's usual reach: every cut goes deeper.
    {.name = "level14_c", .level = 86, .stage = 2, .wrongY = 3.3f, .depth = 1.6f},
    {.name = "level15_a", .level = 88, .stage = 0}, // the bucket is left of the bag
    {.name = "level15_b", .level = 88, .stage = 1, .wrongY = 3.3f, .needsPrep = true},
    {.name = "level16_a", .level = 90, .stage = 0, .wrongY = 2.2f, .twoSided = true},
    {.name = "level16_c", .level = 90, .stage = 1, .wrongY = 2.3f}, // a right cut into the hole
    {.name = "level16_d", .level = 90, .stage = 2, .wrongY = 3.3f, .depth = 1.6f, .needsPrep = true},
    // Bags left of the knife's usual reach (level17_c on) take the deeper stab.
    {.name = "level17_c", .level = 92, .stage = 0, .wrongY = 2.6f, .depth = 1.6f},
    {.name = "level17_b", .level = 92, .stage = 1, .wrongY = 2.4f, .twoSided = true},
    {.name = "level17_d", .level = 92, .stage = 2, .wrongY = 3.3f, .depth = 1.6f},
    {.name = "level18_b", .level = 94, .stage = 0, .wrongY = 2.6f, .depth = 1.6f},
    {.name = "level18_c", .level = 94, .stage = 1, .wrongY = 3.0f, .twoSided = true},
    {.name = "level18_d", .level = 94, .stage = 2, .wrongY = 3.6f, .depth = 1.6f, .needsPrep = true},
    {.name = "level18_e", .level = 94, .stage = 3, .wrongY = 3.6f, .depth = 1.6f, .needsPrep = true},
    {.name = "level19_b", .level = 96, .stage = 0, .wrongY = 3.6f, .depth = 1.6f, .needsPrep = true},
    {.name = "level19_c", .level = 96, .stage = 1, .wrongY = 2.6f, .twoSided = true},
    {.name = "level19_d", .level = 96, .stage = 2},                    // the right face pours onto the roof
    {.name = "level19_e", .level = 96, .stage = 3, .needsPrep = true}, // the bucket is left of the bag
    {.name = "level20_b", .level = 100, .stage = 0, .wrongY = 2.6f, .depth = 1.6f},
    {.name = "level20_c", .level = 100, .stage = 1, .wrongY = 3.3f, .twoSided = true, .needsPrep = true},
    {.name = "level20_e", .level = 100, .stage = 2, .wrongY = 0.f, .depth = 1.6f, .needsPrep = true},
    {.name = "level20_d", .level = 100, .stage = 3, .wrongY = 3.1f, .bonus = true},
    {.name = "level21_e", .level = 106, .stage = 0, .wrongY = 2.6f},
    {.name = "level21_b", .level = 106, .stage = 1, .wrongY = 3.3f}, // the bag hangs high: low stabs miss it
    {.name = "level21_d", .level = 106, .stage = 3, .wrongY = 2.2f},
    {.name = "level22_e", .level = 108, .stage = 0, .wrongY = 2.8f, .needsPrep = true},
    {.name = "level22_b", .level = 108, .stage = 1, .wrongY = 2.2f}, // the bucket is left of the bag
    {.name = "level22_c", .level = 108, .stage = 2, .wrongY = 2.2f, .needsPrep = true},
    {.name = "level22_d", .level = 108, .stage = 3, .wrongY = 2.6f},
    {.name = "level23_e", .level = 112, .stage = 0, .wrongY = 3.3f, .needsPrep = true},
    {.name = "level23_b", .level = 112, .stage = 1, .wrongY = 2.2f, .needsPrep = true},
    {.name = "level23_c", .level = 112, .stage = 2, .wrongY = 3.3f, .needsPrep = true},
    {.name = "level23_d", .level = 112, .stage = 3, .wrongY = 3.3f}, // through the portal
    {.name = "level24_a", .level = 116, .stage = 0, .wrongY = 3.3f, .needsPrep = true},
    {.name = "level24_b", .level = 116, .stage = 1, .wrongY = 3.0f, .needsPrep = true},
    {.name = "level24_c", .level = 116, .stage = 2, .wrongY = 2.6f},
    {.name = "level24_d", .level = 116, .stage = 3, .wrongY = 3.0f, .needsPrep = true},
    {.name = "level25_a", .level = 120, .stage = 0, .wrongY = 2.4f},
    {.name = "level25_b", .level = 120, .stage = 1, .wrongY = 2.6f, .twoSided = true, .needsPrep = true},
    {.name = "level25_c", .level = 120, .stage = 2, .wrongY = 2.4f, .needsPrep = true},
    {.name = "level25_d", .level = 120, .stage = 3, .wrongY = 3.1f, .bonus = true},
    {.name = "level26_a", .level = 126, .stage = 0, .wrongY = 3.1f},
    {.name = "level26_b", .level = 126, .stage = 1, .wrongY = 2.6f}, // the right face pours onto the pile
    {.name = "level26_c", .level = 126, .stage = 2, .wrongY = 2.6f},
    {.name = "level26_d", .level = 126, .stage = 3, .wrongY = 3.3f, .twoSided = true},
    {.name = "level27_a", .level = 128, .stage = 0, .wrongY = 2.4f},
    {.name = "level27_b",
     .level = 128,
     .stage = 1,
     .depth = 1.6f}, // the bag stands further left: a deeper stab reaches it
    {.name = "level27_c", .level = 128, .stage = 2, .wrongY = 2.6f, .needsPrep = true},
    {.name = "level27_d", .level = 128, .stage = 3, .wrongY = 3.3f, .needsPrep = true},
    {.name = "level28_a", .level = 132, .stage = 3, .wrongY = 2.05f, .needsPrep = true},
    {.name = "level28_b", .level = 132, .stage = 0, .wrongY = 2.6f}, // only a left cut reaches the bucket
    {.name = "level28_c",
     .level = 132,
     .stage = 1,
     .wrongY = 2.6f,
     .depth = 1.9f,
     .needsPrep = true}, // a smaller bag
    {.name = "level29_a", .level = 136, .stage = 0, .depth = 1.9f},
    {.name = "level29_b", .level = 136, .stage = 1, .wrongY = 2.6f, .depth = 1.9f},
    {.name = "level29_c", .level = 136, .stage = 2, .wrongY = 3.3f},
    {.name = "level30_a", .level = 140, .stage = 0, .depth = 1.9f, .needsPrep = true},
    {.name = "level30_b", .level = 140, .stage = 1, .wrongY = 2.6f, .needsPrep = true},
    {.name = "level30_c",
     .level = 140,
     .stage = 2,
     .wrongY = 2.6f,
     .depth = 1.6f,
     .twoSided = true,
     .needsPrep = true},
    {.name = "level30_d", .level = 140, .stage = 3, .wrongY = 3.1f, .bonus = true},
};

void PrintTo(const StageRun& run, std::ostream* os) {
    *os << run.name;
}

void report(Scenario& s) {
    for (const BucketController* b : s.engine().world().findObjectsOfType<BucketController>(true))
        ADD_FAILURE() << b->gameObject().name() << " at " << b->curFillRatio << "% of "
                      << b->requiredFillRatio << " (" << b->m << " hits)";
    if (const auto* bag = find<SandbagController>(s))
        ADD_FAILURE() << "sand left " << bag->RemainingSandAmount;
}

// The stage under test is the one the level record names in that slot, with the record's cuts.
int cutsOf(Scenario& s, const StageRun& run) {
    const auto config = find<LevelManager>(s)->ActiveLevelConfig;
    if (!config || config->Stages.size() <= static_cast<std::size_t>(run.stage)) {
        ADD_FAILURE() << "level " << run.level << " has no stage " << run.stage;
        return 0;
    }
    const StageConfig& slot = config->Stages[static_cast<std::size_t>(run.stage)];
    EXPECT_EQ(slot.Stage.path, std::string("stages/") + run.name);
    EXPECT_EQ(slot.IsBonus, run.bonus);
    return slot.MaxStabCount;
}

// The stage's own steps from its script, as long after the stage's load as in the script: bags
// and buckets that travel are where the script met them.
StagePlay ownSteps(const StageRun& run, double loadedAt) {
    StagePlay play = splitStored(loadStored(run.level, run.stage));
    std::vector<ScriptStep> own = play.prep;
    own.insert(own.end(), play.cut.begin(), play.cut.end());
    if (own.empty()) return play;
    own = movedTo(own, loadedAt + own.front().at - play.loadedAt - 0.25 / 60.0);
    play.prep.assign(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(play.prep.size()));
    play.cut.assign(own.begin() + static_cast<std::ptrdiff_t>(play.prep.size()), own.end());
    return play;
}

// The stage from the level's first one, loaded as the level selector does, at the same place in
// the cycle of frames and physics steps as in its script. Frames come 60 a second and physics
// steps 50, so the pattern repeats every 6 frames, and a knife drag that comes between two steps
// gives way to the next drag: the script's own steps, moved by a whole number of cycles, meet the
// physics as they met it in the script (moved by any other number, a gesture's deepest point may
// be dropped and the knife stop short of the bag).
double openInStep(Scenario& s, const StageRun& run) {
    constexpr int kCycle = 6;
    EXPECT_FLOAT_EQ(Engine::kHeadlessStep, 1.f / 60.f);
    EXPECT_FLOAT_EQ(s.engine().time().fixedDeltaTime, 1.f / 50.f);
    s.runFor(0.5);
    if (run.stage == 0) return 0.0; // the level's first stage comes with the scene, as in its script
    const auto frameOf = [](double t) { return std::lround(t * 60.0); };
    const long scripted = frameOf(splitStored(loadStored(run.level, run.stage)).loadedAt);
    while ((frameOf(now(s)) - scripted) % kCycle != 0)
        s.runFor(1.0 / 60.0);
    const double at = now(s);
    find<LevelManager>(s)->LoadStage(run.stage, nullptr, false);
    s.runFor(0.5);
    return at;
}

class LevelStage : public ::testing::TestWithParam<StageRun> {};

TEST_P(LevelStage, IsWonWithItsScript) {
    const StageRun& run = GetParam();
    Scenario s("fill", run.level);
    const double loaded = openInStep(s, run);
    EXPECT_GE(cutsOf(s, run), 1);
    const StagePlay play = ownSteps(run, loaded);
    ASSERT_FALSE(play.cut.empty());
    EXPECT_EQ(play.prep.empty(), !run.needsPrep);
    std::vector<ScriptStep> steps = play.prep;
    steps.insert(steps.end(), play.cut.begin(), play.cut.end());
    s.app().setScript(steps);
    // Each bucket completes on its own.
    const int buckets = run.twoSided ? 2 : 1;
    bool won = false;
    for (int i = 0; i < 600 && !won; ++i) {
        s.runFor(1.0 / 60.0);
        won = s.count(EventName::LevelCompleted) >= buckets;
    }
    if (!won) report(s);
    ASSERT_TRUE(won);
    EXPECT_EQ(s.count(EventName::LevelFailed), 0);
    if (run.bonus) {
        EXPECT_GT(s.count(EventName::IsBonusMu), 0);
        EXPECT_GT(find<TotalCandyTextController>(s)->toplananSeker, 0);
    }
}

// Careless play after the script's own preparation: every cut above the sand, or a first cut at
// the wrong height and the rest above.
TEST_P(LevelStage, IsLostByCarelessCuts) {
    const StageRun& run = GetParam();
    for (const bool wrongHeight : {false, true}) {
        if (wrongHeight && run.wrongY <= 0.f) continue;
        SCOPED_TRACE(wrongHeight ? "wrong height" : "above the sand");
        Scenario s("fill", run.level);
        const double loaded = openInStep(s, run);
        const int cuts = cutsOf(s, run);
        ASSERT_GE(cuts, 1);
        const StagePlay play = ownSteps(run, loaded);
        ASSERT_FALSE(play.cut.empty());
        s.app().setScript(play.prep);
        std::vector<Cut> script;
        for (int i = 0; i < cuts; ++i) {
            const float y = i > 0 || !wrongHeight ? 3.9f : run.wrongY;
            script.push_back(stab(play.cut.front().at + 1.4 * i, y, run.depth));
        }
        s.play(script);
        if (run.twoSided && wrongHeight) {
            // One bucket full and the other dry: the stage never completes.
            const int stage = find<LevelManager>(s)->curStage;
            s.runFor(12.0);
            EXPECT_LE(s.count(EventName::LevelCompleted), 1);
            EXPECT_EQ(find<LevelManager>(s)->curStage, stage);
            continue;
        }
        EXPECT_TRUE(s.runUntil(EventName::LevelFailed, 14.0));
        // Lost for good: no grain still in the air completes the bucket under the fail panel.
        s.runFor(4.0);
        EXPECT_EQ(s.count(EventName::LevelCompleted), 0);
        EXPECT_TRUE(s.analytics("level_success").empty());
        EXPECT_TRUE(s.active("UICanvas/FailedPanel"));
        EXPECT_FALSE(s.active("UICanvas/CompletedFinishPanel"));
    }
}

// The last stream stops while its grains are still falling: those grains fill the bucket, so the
// stage is won, and nothing tells the player it was lost first (level 81 stage 2, a first cut
// at 2.4 and the other one above the sand).
TEST(StageOutcome, GrainsStillFallingWhenTheStreamsStopDecideTheStageOnce) {
    const StageRun run{.name = "level13_b", .level = 81, .stage = 1, .wrongY = 2.4f};
    Scenario s("fill", run.level);
    const double loaded = openInStep(s, run);
    const int cuts = cutsOf(s, run);
    ASSERT_EQ(cuts, 2);
    const StagePlay play = ownSteps(run, loaded);
    ASSERT_FALSE(play.cut.empty());
    s.play(
        {stab(play.cut.front().at, run.wrongY, run.depth), stab(play.cut.front().at + 1.4, 3.9f, run.depth)});
    bool failPanelSeen = false;
    for (int i = 0; i < 14 * 60; ++i) {
        s.runFor(1.0 / 60.0);
        failPanelSeen = failPanelSeen || s.active("UICanvas/FailedPanel");
    }
    EXPECT_EQ(s.count(EventName::LevelCompleted), 1);
    EXPECT_EQ(s.count(EventName::LevelFailed), 0);
    EXPECT_FALSE(failPanelSeen);
    EXPECT_TRUE(s.analytics("level_failed").empty());
    EXPECT_EQ(s.analytics("level_success").size(), 1u);
}

// The boards, shelves and cubes stand between the winning cut and the bucket until moved.
class LevelStageBlocked : public LevelStage {};

TEST_P(LevelStageBlocked, IsNotWonByTheCutAlone) {
    const StageRun& run = GetParam();
    Scenario s("fill", run.level);
    const StagePlay play = ownSteps(run, openInStep(s, run));
    ASSERT_FALSE(play.prep.empty());
    s.app().setScript(play.cut);
    // With two buckets, the one the props leave open may still fill.
    s.runFor(8.0);
    EXPECT_LT(s.count(EventName::LevelCompleted), run.twoSided ? 2 : 1);
}

// Those levels as the player meets them: the script of each level's last stage wins every
// stage of the record in order within the record's cuts, with Continue between them; Continue on
// the last one starts the next level.
TEST(Levels13To30, EachLevelIsWonStageByStageThroughContinue) {
    for (int level : {81, 86, 88, 90, 92, 94, 96, 100, 106, 108, 112, 116, 120, 126, 128, 132, 136, 140}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Scenario s("nofill", level);
        s.runFor(1.0 / 60.0);
        auto* lm = find<LevelManager>(s);
        const auto config = lm->ActiveLevelConfig;
        ASSERT_NE(config, nullptr);
        EXPECT_GE(config->Stages.size(), 1u);
        EXPECT_LE(config->Stages.size(), 4u);
        EXPECT_EQ(config->Stages.back().IsBonus, level % 5 == 0);
        for (const StageConfig& slot : config->Stages)
            EXPECT_NE(slot.Stage.path, "stages/plain");
        const int last = static_cast<int>(config->Stages.size()) - 1;
        const auto steps = loadStored(level, last);
        ASSERT_FALSE(steps.empty());
        s.app().setScript(steps);
        std::vector<int> stages{lm->curStage};
        const double end = steps.back().at + 10.0;
        while (now(s) < end && !(lm->curStage == last && s.active("UICanvas/CompletedFinishPanel"))) {
            s.runFor(1.0 / 60.0);
            if (lm->curStage != stages.back()) stages.push_back(lm->curStage);
        }
        std::vector<int> inOrder(config->Stages.size());
        for (int i = 0; i <= last; ++i)
            inOrder[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(stages, inOrder);
        ASSERT_TRUE(s.active("UICanvas/CompletedFinishPanel"));
        // Let the last stage's streams end, then go on.
        s.runFor(1.0);
        s.press("UICanvas/CompletedFinishPanel/Card/ContinueButton");
        s.runFor(0.5);
        EXPECT_EQ(lm->curLevel, level + 1);
        EXPECT_EQ(lm->curStage, 0);
        EXPECT_EQ(s.count(EventName::LevelFailed), 0);
    }
}

std::string testName(const ::testing::TestParamInfo<StageRun>& p) {
    std::string n = p.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

std::vector<StageRun> blocked() {
    std::vector<StageRun> out;
    for (const StageRun& r : kRuns)
        if (r.needsPrep) out.push_back(r);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Levels13To30, LevelStage, ::testing::ValuesIn(kRuns), testName);
INSTANTIATE_TEST_SUITE_P(Levels13To30, LevelStageBlocked, ::testing::ValuesIn(blocked()), testName);

} // namespace
