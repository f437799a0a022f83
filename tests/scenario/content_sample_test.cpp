// The sample of stages the content tests play (tests/support/ContentSample.h).
#include "../support/ContentSample.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Four stages on each of `levels` levels.
std::vector<std::pair<int, int>> slots(int levels) {
    std::vector<std::pair<int, int>> out;
    for (int l = 1; l <= levels; ++l)
        for (int s = 0; s < 4; ++s)
            out.emplace_back(l, s);
    return out;
}

TEST(ContentSample, AllWithinTheBudgetElseEachWorldsFirstLevelAndAFixedShareOfTheRest) {
    ::unsetenv("SANDBAG_ALL_CONTENT");
    EXPECT_EQ(sb::testing::contentSample(slots(25), 100).size(), 100u); // 100 stages: all
    const auto sample = sb::testing::contentSample(slots(200), 100);
    EXPECT_EQ(sample.size(), 100u);
    for (int world = 0; world < 10; ++world)
        for (int s = 0; s < 4; ++s)
            EXPECT_TRUE(sample.count({world * 20 + 1, s})) << "world " << world + 1 << " stage " << s + 1;
    // The rest spread over the game, not bunched at its start.
    int late = 0;
    for (const auto& [level, stage] : sample)
        late += level > 100 ? 1 : 0;
    EXPECT_GT(late, 15);
    EXPECT_EQ(sb::testing::contentSample(slots(200), 100), sample); // the same every time
    ::setenv("SANDBAG_ALL_CONTENT", "1", 1);
    EXPECT_EQ(sb::testing::contentSample(slots(200), 100).size(), 800u);
    ::unsetenv("SANDBAG_ALL_CONTENT");
}

} // namespace
