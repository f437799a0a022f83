// Stars: the rule of a stage's stars and the stored text of each level's best.
#include "play/StageStars.h"

#include <gtest/gtest.h>

using namespace sb;

TEST(StageStarsRule, TheWinACutKeptAndAnOverfillEachGiveAStar) {
    struct Case {
        float overfill;
        int kept, cuts;
        bool bonus;
        int stars;
    } const cases[] = {
        {0.f, 0, 3, false, 1},   // the last cut, just full
        {9.9f, 0, 3, false, 1},  // not quite overfilled
        {10.f, 0, 3, false, 2},  // every bucket ten points over
        {0.f, 1, 3, false, 2},   // a cut kept
        {25.f, 2, 3, false, 3},  // both
        {0.f, 0, 1, false, 2},   // a stage of one cut has none to keep
        {12.f, 0, 1, false, 3},  //
        {-40.f, 0, 2, false, 1}, // the second bucket of two not yet full when the panel shows
        {-40.f, 0, 2, true, 3},  // a bonus stage is the reward
    };
    for (const Case& c : cases)
        EXPECT_EQ(StageStars::starsFor(c.overfill, c.kept, c.cuts, c.bonus), c.stars)
            << c.overfill << " " << c.kept << "/" << c.cuts << (c.bonus ? " bonus" : "");
}

TEST(StageStarsStore, OneDigitPerLevelAndADamagedOneReadsAsNone) {
    EXPECT_EQ(StageStars::bestOf("", 1), 0);
    EXPECT_EQ(StageStars::bestOf("213", 1), 2);
    EXPECT_EQ(StageStars::bestOf("213", 3), 3);
    EXPECT_EQ(StageStars::bestOf("213", 4), 0);
    EXPECT_EQ(StageStars::bestOf("213", 0), 0);
    EXPECT_EQ(StageStars::bestOf("2x9", 2), 0);
    EXPECT_EQ(StageStars::bestOf("2x9", 3), 0);
    // A new best changes its own digit only: the damaged ones stay as they were.
    EXPECT_EQ(StageStars::withBest("2x9", 2, 3), "239");
    EXPECT_EQ(StageStars::withBest("2x9", 5, 1), "2x901");
    EXPECT_EQ(StageStars::withBest("", 1, 7), "3");
    EXPECT_EQ(StageStars::withBest("12", 0, 3), "12");
    EXPECT_EQ(StageStars::withBest("12", -4, 3), "12");
    EXPECT_EQ(StageStars::withBest("12", StageStars::kMaxStoredLevel + 1, 3), "12");
}
