#include "look/Theme.h"

#include <gtest/gtest.h>

using namespace sb::look;

namespace {

// Beyond level 30 the records repeat; the places do not: each round of 30 levels starts one
// theme further on, while the five levels of a group keep sharing theirs.
TEST(Theme, EachRoundOfThirtyLevelsMovesTheThemesOn) {
    const struct {
        int level;
        Backdrop backdrop;
    } cases[] = {
        {1, Backdrop::Meadow},  {5, Backdrop::Meadow}, {6, Backdrop::Dunes},  {30, Backdrop::Night},
        {31, Backdrop::Dunes},  {35, Backdrop::Dunes}, {36, Backdrop::Beach}, {56, Backdrop::Meadow},
        {60, Backdrop::Meadow}, {61, Backdrop::Beach}, {0, Backdrop::Meadow}, {-4, Backdrop::Meadow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(themeForLevel(c.level).backdrop, c.backdrop) << "level " << c.level;
    for (int level = 31; level <= 400; ++level) {
        EXPECT_NE(themeForLevel(level).backdrop, themeForLevel(level - 30).backdrop) << "level " << level;
        if ((level - 1) % 5 != 0) {
            EXPECT_EQ(themeForLevel(level).backdrop, themeForLevel(level - 1).backdrop) << "level " << level;
        }
    }
}

} // namespace
