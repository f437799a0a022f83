#include "UiTestSupport.h"

#include "platform/input/Screen.h"
#include "platform/ui/DrawList.h"
#include "platform/ui/Text.h"

using namespace sb;
using namespace uitest;

namespace {

struct LayoutCase {
    const char* what;
    glm::vec2 anchorMin, anchorMax, pivot, pos, size;
    Rect expected; // canvas units on the 540 x 960 reference canvas
};

TEST_F(UiTest, AnchoredLayoutGivesTheRectangle) {
    const LayoutCase cases[] = {
        {"centred box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {220, 455, 100, 50}},
        {"moved from the centre",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {10, -20},
         {100, 50},
         {230, 435, 100, 50}},
        {"top-right corner, pivot on it", {1, 1}, {1, 1}, {1, 1}, {-16, -8}, {150, 54}, {374, 898, 150, 54}},
        {"bottom band, stretched across", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 160}, {0, 0, 540, 160}},
        {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {10, 20, 520, 920}},
        {"left-middle anchor, centre pivot",
         {0, 0.5f},
         {0, 0.5f},
         {0.5f, 0.5f},
         {48, 0},
         {64, 64},
         {16, 448, 64, 64}},
    };
    for (const auto& c : cases) {
        GameObject& go = element(c.what, nullptr, c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
        EXPECT_EQ(go.getComponent<RectTransform>()->canvasRect(), c.expected) << c.what;
    }
}

TEST_F(UiTest, ChildrenLayOutInTheirParentAndPlainObjectsPassItOn) {
    GameObject& band = element("Band", nullptr, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 115});
    GameObject& group = engine.world().createObject("Group", &band.transform()); // no RectTransform
    GameObject& dot = element("Dot", &group, {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {30, 0}, {20, 20});
    EXPECT_EQ(band.getComponent<RectTransform>()->canvasRect(), (Rect{0, 845, 540, 115}));
    EXPECT_EQ(dot.getComponent<RectTransform>()->canvasRect(), (Rect{20, 892.5f, 20, 20}));
}

TEST_F(UiTest, CanvasScalesTheReferenceToTheScreen) {
    GameObject& go = element("Box", nullptr, {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {100, 50});
    const RectTransform& rt = *go.getComponent<RectTransform>();
    Screen& screen = Screen::of(engine);

    screen = {1080, 1920}; // same shape, twice the pixels
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.f);
    EXPECT_EQ(rt.canvasRect(), (Rect{430, 10, 100, 50}));
    EXPECT_EQ(rt.screenRect(), (Rect{860, 20, 200, 100}));

    screen = {1080, 960}; // wider than the reference: the canvas gains width, keeps its scale
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.f);
    EXPECT_EQ(canvas->size(), glm::vec2(1080, 960));
    EXPECT_EQ(rt.screenRect(), (Rect{970, 10, 100, 50}));
}

// On a screen with a notch (insets of 94, 20, 68 and 40 px at the top, right, bottom and left,
// at two pixels a canvas unit): an element kept in the safe area moves in from the edge it is
// anchored to, a stretched one shrinks between its edges, a centred one stays, and one without
// the flag ignores the insets.
TEST_F(UiTest, SafeAreaKeepsEdgeElementsClearOfTheInsets) {
    Screen& screen = Screen::of(engine);
    screen = {1080, 2340};
    screen.insetTop = 94;
    screen.insetRight = 20;
    screen.insetBottom = 68;
    screen.insetLeft = 40;
    const LayoutCase cases[] = {
        // canvas 540 x 1170; insets 47, 10, 34, 20 units
        {"top band", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 115}, {20, 1008, 510, 115}},
        {"bottom band", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 160}, {20, 34, 510, 160}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-16, -8}, {150, 54}, {364, 1061, 150, 54}},
        {"left-middle", {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {48, 0}, {64, 64}, {36, 553, 64, 64}},
        {"whole canvas", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {20, 34, 510, 1089}},
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {220, 560, 100, 50}},
    };
    for (const auto& c : cases) {
        GameObject& go = element(c.what, nullptr, c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
        auto& rt = *go.getComponent<RectTransform>();
        const Rect plain = rt.canvasRect();
        rt.safeArea = true;
        EXPECT_EQ(rt.canvasRect(), c.expected) << c.what;
        EXPECT_EQ(rt.screenRect(),
                  (Rect{c.expected.x * 2, c.expected.y * 2, c.expected.width * 2, c.expected.height * 2}))
            << c.what;
        rt.safeArea = false;
        EXPECT_EQ(rt.canvasRect(), plain) << c.what;
    }
    // A child of a kept element moves with it; its own flag is not needed.
    GameObject& band = element("Band", nullptr, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 115});
    band.getComponent<RectTransform>()->safeArea = true;
    GameObject& gear = element("Gear", &band, {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {48, 0}, {64, 64});
    EXPECT_EQ(gear.getComponent<RectTransform>()->canvasRect(), (Rect{36, 1033.5f, 64, 64}));
}

TEST_F(UiTest, ImageFillAmountStaysWithinZeroAndOne) {
    auto& img = box("Gauge", {0, 0}, {10, 10}).addComponent<Image>();
    const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {1.2f, 1.f}, {-0.5f, 0.f}, {std::nanf(""), 0.f}};
    for (const auto& [in, out] : cases) {
        img.setFillAmount(in);
        EXPECT_EQ(img.fillAmount(), out) << in;
    }
    img.fillAmount_ = 3.f; // as content might write it
    EXPECT_EQ(img.fillAmount(), 1.f);
}

} // namespace

namespace {

TEST_F(UiTest, DrawListGivesWhatTheRendererNeedsBackToFront) {
    Screen::of(engine) = {1080, 1920};
    GameObject& gauge = box("Gauge", {0, 0}, {100, 20});
    gauge.getComponent<Image>()->sprite = "gauge";
    gauge.getComponent<Image>()->fillMethod = FillMethod::Horizontal;
    gauge.getComponent<Image>()->setFillAmount(0.25f);
    GameObject& go = box("Button", {0, -100}, {200, 80});
    go.getComponent<Image>()->color = Color::rgb(0x35C759);
    auto& button = go.addComponent<Button>();
    button.interactable = false;
    GameObject& caption = element("Label", &go, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
    auto& text = caption.addComponent<Text>();
    text.text = "CONTINUE";
    text.fontSize = 30;
    box("Hidden", {0, 0}, {10, 10}).setActive(false);

    const auto items = collectUiDrawList(engine);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].object, &gauge);
    EXPECT_EQ(items[0].sprite, "gauge");
    EXPECT_EQ(items[0].fillMethod, FillMethod::Horizontal);
    EXPECT_EQ(items[0].fillAmount, 0.25f);
    EXPECT_EQ(items[0].screen, (Rect{440, 940, 200, 40}));
    EXPECT_EQ(items[1].object, &go);
    EXPECT_FLOAT_EQ(items[1].color.a, 0.5f); // the disabled tint of a button that cannot be pressed
    EXPECT_EQ(items[2].kind, UiDrawItem::Kind::Text);
    EXPECT_EQ(items[2].text, "CONTINUE");
    EXPECT_FLOAT_EQ(items[2].fontSize, 60.f);
    EXPECT_EQ(items[2].screen, items[1].screen);
}

// Canvases go back to front by sorting order; canvases of equal order keep the order they were
// found in, frame after frame (the list is kept and sorted again each time).
TEST_F(UiTest, DrawListOrdersCanvasesBySortingOrderAndKeepsTies) {
    const struct {
        const char* name;
        int order;
    } canvases[] = {{"A", 3}, {"B", -1}, {"C", 3}, {"D", 0}, {"E", -1}};
    for (const auto& c : canvases) {
        sb::GameObject& root = engine.world().createObject(std::string("Canvas") + c.name);
        root.addComponent<Canvas>().sortingOrder = c.order;
        sb::GameObject& img = engine.world().createObject(c.name, &root.transform());
        img.addComponent<RectTransform>();
        img.addComponent<Image>();
    }
    UiDrawList list;
    for (int pass = 0; pass < 2; ++pass) {
        list.collect(engine);
        std::string order;
        for (const UiDrawItem& item : list.items())
            if (item.object->name().size() == 1) order += item.object->name();
        EXPECT_EQ(order, "BEDAC") << "pass " << pass;
    }
}

} // namespace
