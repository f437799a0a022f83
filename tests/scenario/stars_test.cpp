// Stars in play: the completed panel shows the stage's stars, the level's best (its weakest
// stage) is stored under "LevelStars", and only stars a level earns for the first time pay.
#include "ScenarioFixture.h"

#include "hud/UIManager.h"
#include "platform/ui/Image.h"
#include "play/StageStars.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace sb::scenario;

namespace {

std::string storedStars(Scenario& s) {
    return s.engine().settings().getString(StageStars::kStoredKey, "");
}

TEST(Stars, ALevelKeepsItsWeakestStageAndPaysItsNewStarsOnce) {
    Scenario s("nofill", 2);
    auto* stars = find<StageStars>(s);
    ASSERT_NE(stars, nullptr);
    const auto steps = loadStored(2, 1); // both stages of level 2, Continue between them
    ASSERT_FALSE(steps.empty());
    s.app().setScript(steps);
    ASSERT_TRUE(s.runUntil(EventName::LevelCompleted, 30.0));
    const int first = stars->shownStars();
    EXPECT_TRUE(storedStars(s).empty()) << "stored before the level's last stage";
    const int coinsBefore = UIManager::Golden(s.engine());
    s.raised.clear();
    ASSERT_TRUE(s.runUntil(EventName::LevelCompleted, 30.0));
    const int second = stars->shownStars();
    const int level = std::min(first, second);
    EXPECT_GE(level, 1);
    EXPECT_EQ(storedStars(s), "0" + std::to_string(level));
    // 100 for the stage, 25 for each new star.
    EXPECT_EQ(UIManager::Golden(s.engine()), coinsBefore + 100 + 25 * level);

    // The earned stars pop in one by one and settle earned-coloured; the others stay grey.
    s.runFor(2.0);
    const CompRef<Image>* images[] = {&stars->star1, &stars->star2, &stars->star3};
    for (int i = 0; i < 3; ++i) {
        const Image* img = images[i]->get();
        ASSERT_NE(img, nullptr);
        const Color want = i < second ? stars->earnedColor : stars->emptyColor;
        EXPECT_EQ(img->color.r, want.r) << "star " << i + 1;
        EXPECT_EQ(img->color.b, want.b) << "star " << i + 1;
    }
}

TEST(Stars, StarsAlreadyEarnedPayNothingAndABetterBestIsKept) {
    for (const char* before : {"3", "0", "1x"}) {
        Scenario s("nofill", 1);
        s.engine().settings().setString(StageStars::kStoredKey, before);
        const auto steps = loadStored(1, 0);
        s.app().setScript(steps);
        const int coinsBefore = UIManager::Golden(s.engine());
        ASSERT_TRUE(s.runUntil(EventName::LevelCompleted, steps.back().at + 5.0)) << before;
        const int got = find<StageStars>(s)->levelStars();
        const int best = StageStars::bestOf(before, 1);
        const int now = std::max(best, got);
        EXPECT_EQ(StageStars::bestOf(storedStars(s), 1), now) << before;
        EXPECT_EQ(UIManager::Golden(s.engine()), coinsBefore + 100 + 25 * (now - best)) << before;
        if (std::string(before) == "1x") {
            EXPECT_EQ(storedStars(s)[1], 'x') << "another level's digit kept";
        }
    }
}

} // namespace
