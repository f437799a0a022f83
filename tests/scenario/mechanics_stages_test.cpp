#include "ScenarioFixture.h"

#include "core/LevelConfig.h"
#include "core/LevelManager.h"
#include "hud/HudWidgets.h"
#include "play/BucketController.h"
#include "play/SandbagController.h"
#include "play/movers/BucketMovement.h"
#include "play/movers/SandbagMovement.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string_view>

using namespace sb;
using namespace sb::scenario;

// One run per stage mechanic of the records that introduce them (levels 3 to 61): the stage's
// winning script, and what shows that the mechanic took part. The scripts double as the
// designers' record of how each stage is won.

namespace {

// The knife rests at (3.2, 3) right of the bag (x 0.4..1.6, y 2..4); x = 2.1 puts the blade in.
Cut stab(double at, float y, float depth = 2.1f) {
    return Cut{at, {{3.2f, 3.f}, {3.2f, y}, {depth, y}, {3.2f, y}}};
}

void lowStab(Scenario& s) {
    s.play({stab(now(s) + 0.2, 2.2f)});
}

void report(Scenario& s) {
    for (const BucketController* b : s.engine().world().findObjectsOfType<BucketController>(true))
        ADD_FAILURE() << b->gameObject().name() << " at " << b->curFillRatio << "% of "
                      << b->requiredFillRatio;
    if (const auto* bag = find<SandbagController>(s))
        ADD_FAILURE() << "sand left " << bag->RemainingSandAmount;
}

struct StageRun {
    const char* name;
    int level;
    int stage;
    std::function<void(Scenario&)> play;
    // What shows the mechanic at work, checked after the win.
    std::function<void(Scenario&)> check = {};
    // The interaction the stage asks for besides the cut: without it the low cut alone loses.
    bool needsMore = false;
};

// The stage's own steps from its stored script (the preparation and the cut), from now on.
void storedSteps(Scenario& s, int level, int stage) {
    const StagePlay play = splitStored(loadStored(level, stage));
    std::vector<ScriptStep> own = play.prep;
    own.insert(own.end(), play.cut.begin(), play.cut.end());
    ASSERT_FALSE(own.empty());
    s.app().setScript(movedTo(own, now(s) + 0.1));
}

glm::vec3 bucketAt(Scenario& s) {
    return find<BucketController>(s)->transform().position();
}

// The stage's own cut from its stored script, as long after the stage's load as in the script,
// so that bags and buckets that travel are where the script met them. Both runs below play a
// stage half a second after it was loaded.
std::function<void(Scenario&)> storedCut(int level, int stage) {
    return [level, stage](Scenario& s) {
        const StagePlay play = splitStored(loadStored(level, stage));
        ASSERT_FALSE(play.cut.empty());
        const double loaded = now(s) - 0.5;
        s.app().setScript(movedTo(play.cut, loaded + play.cut.front().at - play.loadedAt - 0.25 / 60.0));
    };
}

void bagStopped(Scenario& s) {
    const auto* move = find<SandbagMovement>(s);
    ASSERT_NE(move, nullptr);
    EXPECT_FALSE(move->xDuzlemindeHareket); // stopped by the first tear
    const glm::vec3 at = move->transform().position();
    s.runFor(0.5);
    EXPECT_EQ(move->transform().position(), at);
}

void bonus(Scenario& s) {
    EXPECT_GT(s.count(EventName::IsBonusMu), 0);
    EXPECT_GT(find<TotalCandyTextController>(s)->toplananSeker, 0);
}

const StageRun kRuns[] = {
    {"level4_a moving bucket", 3, 0, storedCut(3, 0),
     [](Scenario& s) { EXPECT_GT(glm::distance(bucketAt(s), glm::vec3(2.35f, 0.9f, 0.f)), 0.05f); }},
    {"level4_b bucket on both lists under a high bag", 3, 1, storedCut(3, 1),
     [](Scenario& s) {
         const auto* move = find<BucketMovement>(s);
         ASSERT_NE(move, nullptr);
         EXPECT_TRUE(move->xDuzlemindeHareket && move->yDuzlemindeHareket);
     }},
    {"level5_b bucket on the left", 9, 0, storedCut(9, 0)},
    {"level5_d two buckets, the right one travelling", 9, 1, storedCut(9, 1)},
    {"level5_c bonus candies", 5, 2, storedCut(5, 2), bonus},
    {"level6_a moving bag", 6, 0, storedCut(6, 0), bagStopped},
    {"level6_b moving bag, bucket on the left", 6, 1, storedCut(6, 1), bagStopped},
    {"level7_b pipe", 7, 0, storedCut(7, 0)},
    {"level7_c pipe over a travelling bucket", 7, 1, storedCut(7, 1)},
    {"level8_a portal behind a wall", 21, 0, storedCut(21, 0)},
    {"level8_b portal under a drifting bag", 21, 1, storedCut(21, 1), bagStopped},
    {"level8_c portal into a travelling bucket", 21, 2, storedCut(21, 2)},
    {"level9_a gear", 26, 0, storedCut(26, 0)},
    {"level9_b gear and pipe", 26, 1, storedCut(26, 1)},
    // The bag drifts towards a fixed knife; a stab in time stops it over the bucket.
    {"level10_b fixed knife on the right", 41, 0, storedCut(41, 0),
     [](Scenario& s) {
         EXPECT_EQ(s.count(EventName::LeftKnifeTrigger) + s.count(EventName::RightKnifeTrigger), 0);
         bagStopped(s);
     }},
    {"level10_d fixed knife on the left", 41, 1, storedCut(41, 1),
     [](Scenario& s) {
         EXPECT_EQ(s.count(EventName::LeftKnifeTrigger) + s.count(EventName::RightKnifeTrigger), 0);
         bagStopped(s);
     }},
    {"level10_c bonus candies", 90, 3, storedCut(90, 3), bonus},
    {"level11_a board group",
     46,
     0,
     [](Scenario& s) {
         hold(s, {2.35f, 1.45f}, 0.9); // the planks stand up and let the sand through
         lowStab(s);
     },
     {},
     true},
    // The bag hangs high: the low cut passes under it, and the boards shut the far bucket.
    {"level11_b board group over a far bucket", 46, 1, [](Scenario& s) { storedSteps(s, 46, 1); }, {}, true},
    // The bucket is left of the bag under the boards: a left cut after the boards turn.
    {"level11_c board group over a left bucket", 46, 2, [](Scenario& s) { storedSteps(s, 46, 2); }, {}, true},
    {"level12_a drag board", 61, 0,
     [](Scenario& s) {
         s.play({Cut{now(s) + 0.1, {{2.4f, 1.7f}, {2.4f, 0.1f}}}}); // the shelf down under the bucket
         s.runFor(1.0);
         lowStab(s);
     },
     [](Scenario& s) {
         const GameObject* shelf = s.engine().world().find("Shelf");
         ASSERT_NE(shelf, nullptr);
         EXPECT_NEAR(shelf->transform().position().y, 0.3f, 1e-3f); // at its lower marker, above the ground
         EXPECT_NEAR(shelf->transform().position().x, 2.4f, 1e-3f);
     },
     true},
    {"level12_b cube doors",
     61,
     1,
     [](Scenario& s) {
         s.press("Cube");
         s.runFor(0.1);
         lowStab(s);
     },
     {},
     true},
    // The shelf covers a bucket left of the bag: dragged down, then a left cut.
    {"level12_c shelf over a left bucket", 61, 2, [](Scenario& s) { storedSteps(s, 61, 2); }, {}, true},
};

void PrintTo(const StageRun& run, std::ostream* os) {
    *os << run.name;
}

class MechanicStage : public ::testing::TestWithParam<StageRun> {};

TEST_P(MechanicStage, IsWonWithItsScript) {
    const StageRun& run = GetParam();
    Scenario s("fill", run.level);
    open(s, run.stage);
    run.play(s);
    const bool won = s.runUntil(EventName::LevelCompleted, 10.0);
    if (!won) report(s);
    ASSERT_TRUE(won);
    EXPECT_EQ(s.count(EventName::LevelFailed), 0);
    if (run.check) run.check(s);
}

// Careless play loses every stage: cuts above the sand (1.9 reaches a drifting bag's face too).
TEST_P(MechanicStage, IsLostByCarelessPlay) {
    const StageRun& run = GetParam();
    Scenario s("fill", run.level);
    open(s, run.stage);
    const double t = now(s);
    s.play({stab(t + 0.1, 3.9f, 1.9f), stab(t + 1.5, 3.9f, 1.9f), stab(t + 2.9, 3.9f, 1.9f)});
    EXPECT_TRUE(s.runUntil(EventName::LevelFailed, 12.0));
    EXPECT_EQ(s.count(EventName::LevelCompleted), 0);
}

// Left alone, the drifting bags of level 41 run into their fixed knife. The right one stands
// low and empties the bag onto the ground; the left one stands high and takes only the sand
// above it, which wins nothing.
TEST(MechanicLevels, ADriftingBagLeftAloneRunsIntoItsFixedKnife) {
    const struct {
        int stage;
        std::string_view trigger;
        bool fails;
    } cases[] = {{0, EventName::RightKnifeTrigger, true}, {1, EventName::LeftKnifeTrigger, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level 41 stage " + std::to_string(c.stage + 1));
        Scenario s("fill", 41);
        open(s, c.stage);
        EXPECT_EQ(s.runUntil(EventName::LevelFailed, 15.0), c.fails);
        EXPECT_EQ(s.count(EventName::LevelCompleted), 0);
        EXPECT_GE(s.count(c.trigger), 1);
    }
}

// The boards and the cube stand between the low cut and the bucket until the player moves them.
class BlockedStage : public MechanicStage {};

TEST_P(BlockedStage, IsNotWonByTheLowCutAlone) {
    const StageRun& run = GetParam();
    Scenario s("fill", run.level);
    open(s, run.stage);
    lowStab(s);
    EXPECT_FALSE(s.runUntil(EventName::LevelCompleted, 8.0));
}

std::vector<StageRun> blocked() {
    std::vector<StageRun> out;
    for (const StageRun& r : kRuns)
        if (r.needsMore) out.push_back(r);
    return out;
}

std::string testName(const ::testing::TestParamInfo<StageRun>& p) {
    std::string n = p.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// The levels that introduce these mechanics, as the player meets them: each stage of the record in order, won
// with its script, then continued, until the next level starts.
TEST(MechanicLevels, EachLevelIsWonStageByStageThroughContinue) {
    auto scriptFor = [](const std::string& stagePath) -> const StageRun* {
        for (const StageRun& r : kRuns) {
            const std::string name = r.name;
            if ("stages/" + name.substr(0, name.find(' ')) == stagePath) return &r;
        }
        return nullptr;
    };
    for (int level : {3, 6, 7, 9, 21, 26, 41, 46, 61}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Scenario s("nofill", level);
        s.runFor(0.5);
        auto* lm = find<LevelManager>(s);
        const auto config = lm->ActiveLevelConfig;
        ASSERT_NE(config, nullptr);
        for (std::size_t i = 0; i < config->Stages.size(); ++i) {
            const std::string path = config->Stages[i].Stage.path;
            SCOPED_TRACE(path);
            const StageRun* run = scriptFor(path);
            ASSERT_NE(run, nullptr) << "no script for " << path;
            EXPECT_EQ(lm->curStage, static_cast<int>(i));
            run->play(s);
            const bool won = s.runUntil(EventName::LevelCompleted, 10.0);
            if (!won) report(s);
            ASSERT_TRUE(won);
            s.runFor(0.3);
            s.press("UICanvas/CompletedFinishPanel/Card/ContinueButton");
            s.runFor(0.5);
        }
        EXPECT_EQ(lm->curLevel, level + 1);
        EXPECT_EQ(s.count(EventName::LevelFailed), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Mechanics, MechanicStage, ::testing::ValuesIn(kRuns), testName);
INSTANTIATE_TEST_SUITE_P(Mechanics, BlockedStage, ::testing::ValuesIn(blocked()), testName);

} // namespace
