#include "ScenarioFixture.h"

#include "core/LevelConfig.h"
#include "core/LevelManager.h"
#include "hud/HudWidgets.h"
#include "play/BucketController.h"
#include "play/SandbagController.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace sb;
using namespace sb::scenario;

// The stages of levels 13 to 30, each alone: its winning script wins it, careless play loses it.
// The scripts are the designers' record of how each stage is meant to be won.

namespace {

// The knife rests at (3.2, 3) right of the bag (x 0.4..1.6, y 2..4); x = 2.1 puts the blade in.
Cut stab(double at, float y, float depth = 2.1f) {
    return Cut{at, {{3.2f, 3.f}, {3.2f, y}, {depth, y}, {3.2f, y}}};
}

// A bucket each side: a stab into the right face, up over the bag, and a stab into the left face,
// in one gesture. The blade goes 0.4 deep: at this speed a shallower stab can fall between two
// physics steps and leave no tear.
Cut bothSides(double at, float rightY, float leftY) {
    return Cut{at,
               {{3.2f, 3.f},
                {3.2f, rightY},
                {1.9f, rightY},
                {3.2f, rightY},
                {3.2f, 5.f},
                {-1.2f, 5.f},
                {-1.2f, leftY},
                {0.1f, leftY},
                {-1.2f, leftY}},
               15.f};
}

void holdBoards(Scenario& s) {
    hold(s, {2.35f, 1.45f}, 0.9); // the planks stand up and let the sand through
}

void shelfDown(Scenario& s) {
    s.play({Cut{now(s) + 0.1, {{2.4f, 1.5f}, {2.4f, -1.6f}}}});
    s.runFor(1.0);
}

void openCube(Scenario& s) {
    s.press("Cube");
    s.runFor(0.1);
}

struct StageRun {
    const char* name;
    int level;
    int stage;
    // The winning cut: one stab at this height and depth (both faces when `bothSides`).
    float winY = 2.2f;
    // A first cut at the wrong height: too little sand reaches the bucket, or it lands on a prop
    // (0: the stage forgives the height, the props are its test).
    float wrongY = 2.7f;
    float depth = 2.1f;
    bool bonus = false;
    bool twoSided = false;
    // What the stage asks for before the cut (boards, shelves, cubes); without it the cut loses.
    std::function<void(Scenario&)> prep = {};
};

const StageRun kRuns[] = {
    {.name = "level13_a", .level = 13, .stage = 0},
    {.name = "level13_b", .level = 13, .stage = 1, .wrongY = 2.4f}, // a higher cut feeds the pile
    {.name = "level14_a", .level = 14, .stage = 0},
    {.name = "level14_b", .level = 14, .stage = 1, .wrongY = 3.1f},
    {.name = "level15_a", .level = 15, .stage = 0},
    {.name = "level15_c", .level = 15, .stage = 2, .wrongY = 3.1f, .bonus = true},
    {.name = "level16_a", .level = 16, .stage = 0, .twoSided = true},
    {.name = "level16_b", .level = 16, .stage = 1},
    {.name = "level17_a", .level = 17, .stage = 0},
    {.name = "level17_b", .level = 17, .stage = 1, .winY = 2.4f, .twoSided = true},
    {.name = "level18_a", .level = 18, .stage = 0, .wrongY = 2.4f},
    {.name = "level19_a", .level = 19, .stage = 0, .depth = 1.9f},
    {.name = "level20_a", .level = 20, .stage = 0},
    {.name = "level20_d", .level = 20, .stage = 3, .wrongY = 3.1f, .bonus = true},
    {.name = "level21_a", .level = 21, .stage = 0},
    {.name = "level22_a", .level = 22, .stage = 0, .wrongY = 2.05f, .prep = holdBoards},
    {.name = "level23_a", .level = 23, .stage = 0, .wrongY = 2.4f, .prep = shelfDown},
    {.name = "level24_a", .level = 24, .stage = 0, .wrongY = 0.f, .prep = openCube},
    {.name = "level25_a", .level = 25, .stage = 0, .wrongY = 2.4f},
    {.name = "level25_d", .level = 25, .stage = 3, .wrongY = 3.1f, .bonus = true},
    {.name = "level26_a", .level = 26, .stage = 0, .wrongY = 3.1f},
    {.name = "level27_a", .level = 27, .stage = 0},
    {.name = "level28_a", .level = 28, .stage = 0, .winY = 2.4f, .wrongY = 2.05f, .prep = holdBoards},
    {.name = "level29_a", .level = 29, .stage = 0, .depth = 1.9f},
    {.name = "level30_a", .level = 30, .stage = 0, .winY = 2.4f, .depth = 1.9f, .prep = holdBoards},
    {.name = "level30_b", .level = 30, .stage = 1, .wrongY = 2.4f, .prep = shelfDown},
    {.name = "level30_c", .level = 30, .stage = 2, .wrongY = 3.1f, .depth = 1.6f},
    {.name = "level30_d", .level = 30, .stage = 3, .wrongY = 3.1f, .bonus = true},
};

void PrintTo(const StageRun& run, std::ostream* os) {
    *os << run.name;
}

std::vector<Cut> winScript(const StageRun& run, double at, float y, float leftY = 2.05f) {
    if (run.twoSided) return {bothSides(at, y, leftY)};
    return {stab(at, y, run.depth)};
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

class LevelStage : public ::testing::TestWithParam<StageRun> {};

TEST_P(LevelStage, IsWonWithItsScript) {
    const StageRun& run = GetParam();
    Scenario s("fill", run.level);
    open(s, run.stage);
    EXPECT_GE(cutsOf(s, run), 1);
    if (run.prep) run.prep(s);
    s.play(winScript(run, now(s) + 0.2, run.winY));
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

// Careless play: every cut above the sand, or a first cut at the wrong height and the rest above.
// On a stage with a bucket each side, the wrong cut is the right face alone.
TEST_P(LevelStage, IsLostByCarelessCuts) {
    const StageRun& run = GetParam();
    for (const bool wrongHeight : {false, true}) {
        if (wrongHeight && run.wrongY <= 0.f && !run.twoSided) continue;
        SCOPED_TRACE(wrongHeight ? "wrong height" : "above the sand");
        Scenario s("fill", run.level);
        open(s, run.stage);
        const int cuts = cutsOf(s, run);
        ASSERT_GE(cuts, 1);
        if (run.prep) run.prep(s);
        std::vector<Cut> script;
        const double t = now(s);
        for (int i = 0; i < cuts; ++i) {
            const float y = i > 0 || !wrongHeight ? 3.9f : (run.twoSided ? run.winY : run.wrongY);
            script.push_back(stab(t + 0.1 + 1.4 * i, y, run.depth));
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
        EXPECT_EQ(s.count(EventName::LevelCompleted), 0);
    }
}

// The boards, shelves and cubes stand between the winning cut and the bucket until moved.
class LevelStageBlocked : public LevelStage {};

TEST_P(LevelStageBlocked, IsNotWonByTheCutAlone) {
    const StageRun& run = GetParam();
    Scenario s("fill", run.level);
    open(s, run.stage);
    s.play(winScript(run, now(s) + 0.2, run.winY));
    EXPECT_FALSE(s.runUntil(EventName::LevelCompleted, 8.0));
}

// Levels 13 to 30 as the player meets them: each stage of the record in order, won with its
// script within the record's cuts, then continued, until the next level starts. Stages of earlier
// levels that come back in these records are won by the low stab of their own scripts.
TEST(Levels13To30, EachLevelIsWonStageByStageThroughContinue) {
    auto runFor = [](const std::string& path) {
        for (const StageRun& r : kRuns)
            if (path == std::string("stages/") + r.name) return r;
        StageRun earlier{.name = "", .level = 0, .stage = 0};
        if (path == "stages/level3_a" || path == "stages/level3_b") earlier.twoSided = true;
        if (path == "stages/level6_a") earlier.depth = 1.9f;
        if (path == "stages/level10_a") earlier.depth = 1.6f;
        if (path == "stages/level11_a") earlier.prep = holdBoards;
        if (path == "stages/level12_b") earlier.prep = openCube;
        if (path == "stages/level12_a")
            earlier.prep = [](Scenario& s) {
                s.play({Cut{now(s) + 0.1, {{2.4f, 1.7f}, {2.4f, -1.6f}}}});
                s.runFor(1.0);
            };
        return earlier;
    };
    for (int level = 13; level <= 30; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        Scenario s("nofill", level);
        s.runFor(0.5);
        auto* lm = find<LevelManager>(s);
        const auto config = lm->ActiveLevelConfig;
        ASSERT_NE(config, nullptr);
        EXPECT_GE(config->Stages.size(), 1u);
        EXPECT_LE(config->Stages.size(), 4u);
        EXPECT_EQ(config->Stages.back().IsBonus, level % 5 == 0);
        for (std::size_t i = 0; i < config->Stages.size(); ++i) {
            const std::string path = config->Stages[i].Stage.path;
            SCOPED_TRACE(path);
            ASSERT_NE(path, "stages/plain");
            const StageRun run = runFor(path);
            EXPECT_EQ(lm->curStage, static_cast<int>(i));
            const int before = s.count(EventName::LevelCompleted);
            const int failedBefore = s.count(EventName::LevelFailed);
            if (run.prep) run.prep(s);
            // Half a frame late, so that no two steps of a fast gesture fall into one frame
            // whatever the clock has summed up by now.
            s.play(winScript(run, now(s) + 0.2 + 0.5 / 60.0, run.winY));
            const int buckets = run.twoSided ? 2 : 1;
            for (int f = 0; f < 600 && s.count(EventName::LevelCompleted) < before + buckets; ++f)
                s.runFor(1.0 / 60.0);
            if (s.count(EventName::LevelCompleted) < before + buckets) report(s);
            ASSERT_EQ(s.count(EventName::LevelCompleted), before + buckets);
            EXPECT_EQ(s.count(EventName::LevelFailed), failedBefore);
            s.runFor(0.3);
            s.press("UICanvas/CompletedFinishPanel/Card/ContinueButton");
            // The scripts are screen points of the camera at rest over the next stage.
            if (i + 1 < config->Stages.size()) {
                EXPECT_TRUE(s.runUntil(EventName::CameraMoveFinish, 3.0));
            }
            s.runFor(0.1);
        }
        // Not checked here: a stage won with its last cut while its streams still pour raises
        // "LevelFailed" once more when Continue unloads it (the streams' end reads as a failed
        // cut); that belongs to the play code, not to the stages.
        EXPECT_EQ(lm->curLevel, level + 1);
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
        if (r.prep) out.push_back(r);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Levels13To30, LevelStage, ::testing::ValuesIn(kRuns), testName);
INSTANTIATE_TEST_SUITE_P(Levels13To30, LevelStageBlocked, ::testing::ValuesIn(blocked()), testName);

} // namespace
