/*
 * Checks how the store's pages are laid out side by side and how they snap into place. The fixture
 * builds a page with four panels under one content rect and wires it to ZenkStoreScroll. The end
 * of a drag or a call to Scroll() starts a snap that moves the content over several frames while
 * scrollWorking is set, and settle() runs frames until it clears. Going forward makes the
 * content's x smaller: page j is in view at -540 * j, which rest(j) gives.
 */
#include "StoreTestSupport.h"
#include "platform/ui/Canvas.h"
#include "store/ZenkStoreScroll.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sb;
using namespace storetest;

namespace {

// A page 540 units wide whose content holds four panels, the third inactive.
class StoreScrollTest : public ::testing::Test {
protected:
    static constexpr float W = 540.f;

    StoreScrollTest() : engine(makeEngine(SANDBAG_CONTENT_DIR)) {
        World& w = engine->world();
        GameObject& canvas = w.createObject("UICanvas");
        canvas.addComponent<Canvas>();
        GameObject& page = w.createObject("Page", &canvas.transform());
        // The page stays inactive while it is put together, so the scroll component wakes up only
        // after its panels and both references are in place.
        page.setActive(false);
        auto& pageRect = page.addComponent<RectTransform>();
        // Anchors from 0 to 1 with no extra size stretch the page over the canvas, so its width
        // comes from there.
        pageRect.anchorMin = {0, 0};
        pageRect.anchorMax = {1, 1};
        pageRect.sizeDelta = {0, 0};
        view = &page.addComponent<ScrollRect>();
        GameObject& contentGo = w.createObject("Content", &page.transform());
        content = &contentGo.addComponent<RectTransform>();
        for (int i = 0; i < 4; ++i) {
            GameObject& panel = w.createObject("Panel" + std::to_string(i), &contentGo.transform());
            auto& rt = panel.addComponent<RectTransform>();
            // Neither number is a page size, so the tests can tell that the layout sets the width
            // to 540 and leaves the height of 33 alone.
            rt.sizeDelta = {10.f, 33.f};
            panels.push_back(&rt);
            if (i == 2) panel.setActive(false);
        }
        scroll = &page.addComponent<ZenkStoreScroll>();
        scroll->canvasRect = CompRef<RectTransform>(&pageRect);
        scroll->contentParent = CompRef<RectTransform>(content);
        page.setActive(true);
        // Past the start-up wait, which reads the first panel's position once more.
        engine->runFrames(20);
        // The store pauses the game while it is open; snaps must still run.
        engine->time().timeScale = 0.f;
    }

    // Runs frames until the snap is over; the number of frames it took.
    int settle() {
        int frames = 0;
        // The limit of 200 frames keeps a snap that doesn't end from hanging the test.
        while (scroll->scrollWorking && frames < 200) {
            engine->runFrames(1);
            ++frames;
        }
        return frames;
    }
    // j may lie outside the pages: rest(-1) is 540 and rest(3) is -1620, one page past either end.
    float rest(int j) const { return -W * static_cast<float>(j); }

    std::unique_ptr<Engine> engine;
    ScrollRect* view = nullptr;
    RectTransform* content = nullptr;
    std::vector<RectTransform*> panels;
    ZenkStoreScroll* scroll = nullptr;
};

TEST_F(StoreScrollTest, LaysOutOnlyActivePanelsOnePageApart) {
    EXPECT_EQ(scroll->referenceScreenWidth, W);
    EXPECT_EQ(scroll->contentCount, 3);
    EXPECT_EQ(panels[0]->anchoredPosition.x, 0.f);
    EXPECT_EQ(panels[1]->anchoredPosition.x, W);
    // Positions count active panels only, so panel 3 takes the third page, at 1080.
    EXPECT_EQ(panels[3]->anchoredPosition.x, 2 * W);
    EXPECT_EQ(panels[2]->anchoredPosition.x, 0.f); // inactive: left alone
    EXPECT_EQ(panels[1]->sizeDelta, glm::vec2(W, 33.f));
    EXPECT_EQ(content->sizeDelta, glm::vec2(3 * W, 0.f));
}

TEST_F(StoreScrollTest, EndOfDragSnapsByDirectionWithTheTwentyUnitTolerance) {
    struct Case {
        const char* name;
        float x;
        float velocity;
        float expected; // NAN: no snap
    };
    // A snap aims at the next rest position in the direction of travel, but skips one that is less
    // than 20 units away. Going forward from -510, panel 1 at -540 is 30 away and is taken; from
    // -530 it is only 10 away, so the snap goes on to -1080. Going backward from -10, the rest at
    // 0 is skipped for 540.
    const Case cases[] = {
        {"forward, 30 short of panel 1", -510.f, -300.f, rest(1)},
        {"forward, 10 short of panel 1: one beyond", -530.f, -300.f, rest(2)},
        {"backward, 30 short of panel 0", -30.f, 300.f, rest(0)},
        {"backward, 10 short of panel 0: one before", -10.f, 300.f, rest(-1)},
        {"zero velocity counts as backward", -30.f, 0.f, rest(0)},
        {"between 1 and 2, backward", -700.f, 50.f, rest(1)},
        {"past the first panel", 10.f, -300.f, NAN},
        {"past the last panel", rest(2) - 5.f, 300.f, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own position and speed, so where the last snap ended doesn't matter.
        // The speed has to be set before onEndDrag(), which takes the direction from it and then
        // stops the view.
        content->anchoredPosition.x = c.x;
        view->setVelocity({c.velocity, 0.f});
        scroll->onEndDrag(PointerEventData{});
        // NAN is unequal to everything, itself included, so the case without a snap has to be
        // found with std::isnan.
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(scroll->scrollWorking);
            EXPECT_EQ(content->anchoredPosition.x, c.x);
            continue;
        }
        EXPECT_TRUE(scroll->scrollWorking);
        EXPECT_EQ(view->velocity().x, 0.f); // the view's own glide is stopped
        settle();
        EXPECT_NEAR(content->anchoredPosition.x, c.expected, 1e-3f);
    }
}

TEST_F(StoreScrollTest, ScrollMovesOnePageInAFifthOfASecondAndIgnoresCallsMeanwhile) {
    scroll->Scroll(false);
    scroll->Scroll(false); // ignored: a snap is running
    const int frames = settle();
    // 0.2 s at 60 frames a second, give or take the rounding of the last step.
    EXPECT_GE(frames, 11);
    EXPECT_LE(frames, 13);
    // Had the second call counted, the content would have come to rest at -1080 instead of -540.
    EXPECT_NEAR(content->anchoredPosition.x, rest(1), 1e-3f);
    // Nothing stops a snap past the ends.
    content->anchoredPosition.x = rest(2);
    scroll->Scroll(false);
    settle();
    EXPECT_NEAR(content->anchoredPosition.x, rest(3), 1e-3f);
    content->anchoredPosition.x = rest(0);
    scroll->Scroll(true);
    settle();
    EXPECT_NEAR(content->anchoredPosition.x, rest(-1), 1e-3f);
}

TEST_F(StoreScrollTest, ShowingThePageAgainOpensOnItsFirstPanelAndHidingEndsASnap) {
    scroll->Scroll(false);
    ASSERT_TRUE(scroll->scrollWorking);
    scroll->gameObject().setActive(false);
    // No frame runs after the page is hidden, so the flag has to be cleared by the hiding itself.
    EXPECT_FALSE(scroll->scrollWorking);
    scroll->gameObject().setActive(true);
    // This too is read before any frame: showing the page puts the content back at 0, wherever the
    // snap was cut off.
    EXPECT_EQ(content->anchoredPosition.x, 0.f);
    // A flag left set would make this call be ignored, so a new snap shows that the old one is
    // really over.
    scroll->Scroll(false);
    EXPECT_TRUE(scroll->scrollWorking);
}

} // namespace
