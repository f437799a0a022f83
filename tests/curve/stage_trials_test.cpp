// Trials played in forked copies of one booted stage (StageTrials) end as the same trials played
// from a fresh boot each (runTrial): the simulated player's figures rest on it.
#include "Bot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sb::bot;

namespace {

struct Case {
    int level;
    int stage; // 0-based
    const char* what;
};

// A moving bag with a board to hold, two buckets with one moving, a cube to tap.
const Case kCases[] = {{19, 0, "moving bag, hold"}, {18, 1, "two buckets, moving"}, {12, 1, "cube, tap"}};

std::vector<Plan> plansOn(const BagBox& bag, const std::vector<Prep>& preps) {
    const float mid = (bag.bottom + bag.top) / 2.f;
    std::vector<Plan> out;
    Plan stab;
    stab.y = mid;
    stab.depth = bag.right - 0.5f;
    out.push_back(stab);
    if (preps.size() > 1) {
        Plan prepped = stab;
        prepped.prep = preps.back(); // the stage's own prep
        out.push_back(prepped);
    }
    Plan through = stab;
    through.depth = bag.left - 0.4f;
    through.delay = 0.7;
    out.push_back(through);
    Plan above = stab;
    above.y = bag.top + 1.f; // cuts nothing
    out.push_back(above);
    Plan both = stab;
    both.side = Plan::Side::Both;
    both.speed = 15.f;
    both.extraStabs = {bag.bottom + 0.3f};
    out.push_back(both);
    Plan slash;
    slash.path = {{3.2f, bag.top + 0.3f}, {1.f, bag.top + 0.3f}, {1.f, bag.bottom - 0.3f}};
    slash.name = "slash";
    out.push_back(slash);
    return out;
}

TEST(StageTrials, ACopyOfTheBootedStageEndsAsAFreshTrial) {
    int won = 0, lost = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + ": level " + std::to_string(c.level));
        const auto preps = prepsOf(c.level, c.stage, {}, 1.1, true);
        StageTrials trials(c.level, c.stage);
        for (const Plan& plan : plansOn(bagOf(c.level, c.stage), preps)) {
            SCOPED_TRACE(plan.describe());
            const Outcome fresh = runTrial(c.level, c.stage, {}, 1.1, true, &plan, 10.0);
            const Outcome copy = trials.play(plan, 1.1, 10.0);
            EXPECT_EQ(copy.won, fresh.won);
            EXPECT_EQ(copy.failed, fresh.failed);
            EXPECT_EQ(copy.wonAt, fresh.wonAt);
            EXPECT_EQ(copy.fills, fresh.fills);
            EXPECT_EQ(copy.spare, fresh.spare);
            EXPECT_EQ(copy.budget, fresh.budget);
            EXPECT_EQ(copy.candiesLeft, fresh.candiesLeft);
            (fresh.won ? won : lost) += 1;
        }
        // Copies share nothing: a plan played after others ends as it does first.
        const Plan first = plansOn(bagOf(c.level, c.stage), preps).front();
        EXPECT_EQ(trials.play(first, 1.1, 10.0).fills,
                  runTrial(c.level, c.stage, {}, 1.1, true, &first, 10.0).fills);
    }
    EXPECT_GT(won, 0) << "the plans should win somewhere, or the comparison shows little";
    EXPECT_GT(lost, 0);
}

} // namespace
