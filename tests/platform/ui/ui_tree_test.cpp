/*
 * Checks the flat dump of the UI and the two things built around it: text contrast and finding a
 * press target by name. A test builds elements, runs a frame, then calls collectUiTree() and looks
 * nodes up by their path from the canvas down. textContrast() works on that list alone, while
 * findPressTarget() is given the engine. The contrast formula itself is tested first, without an
 * engine, because later tests use contrastRatio() for their expected values.
 */
#include "UiTestSupport.h"

#include "platform/ui/Text.h"
#include "platform/ui/UiTree.h"

#include <nlohmann/json.hpp>

using namespace sb;

namespace {

// Adds a lookup by path and a caption maker to the shared fixture.
class UiTree : public uitest::UiTest {
protected:
    // The result refers into the list passed in, so that list must outlive it. An unknown path
    // marks the test as failed but lets it run on with the first node, which requires a list that
    // is not empty.
    const UiNode& node(const std::vector<UiNode>& tree, const std::string& path) {
        for (const UiNode& n : tree)
            if (n.path == path) return n;
        ADD_FAILURE() << "no node " << path;
        return tree.front();
    }
    // The text fills its parent and shows its own name, so the parent's rectangle and the node
    // name predict what the dump holds.
    Text& label(const std::string& name, GameObject& parent, Color color) {
        GameObject& go =
            element(name, &parent, {0.f, 0.f}, {1.f, 1.f}, {0.5f, 0.5f}, {0.f, 0.f}, {0.f, 0.f}, false);
        auto& t = go.addComponent<Text>();
        t.text = name;
        t.color = color;
        return t;
    }
};

TEST(Contrast, FollowsTheRelativeLuminanceFormula) {
    // Black on white is the largest ratio: (1 + 0.05) / (0 + 0.05) = 21. Equal colours give the
    // smallest, 1.
    EXPECT_NEAR(contrastRatio(Color::rgb(0x000000), Color::rgb(0xFFFFFF)), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Color::white(), Color::white()), 1.0, 1e-9);
    // #777777 on white is the textbook borderline case, just under 4.5:1.
    EXPECT_NEAR(contrastRatio(Color::rgb(0x777777), Color::white()), 4.48, 0.01);
    EXPECT_NEAR(relativeLuminance(Color::rgb(0x808080)), 0.2159, 0.0001); // sRGB 128 is not half as bright
}

// A panel with a price on a white holder, a dimmed layer and a covered button: what the dump
// says is what the player sees and what a press reaches.
TEST_F(UiTree, DumpsDrawOrderCoverAndTextContrast) {
    GameObject& panel = box("Panel", {0.f, 0.f}, {400.f, 400.f});
    panel.getComponent<Image>()->color = Color::rgb(0x202020);
    GameObject& holder = box("Holder", {0.f, 100.f}, {200.f, 80.f}, &panel);
    // This image has a sprite as well and still counts as a backdrop below, so a sprite alone does
    // not rule an image out.
    holder.getComponent<Image>()->sprite = "rounded";
    label("Price", holder, Color::white());
    GameObject& dark = box("Dark", {0.f, -100.f}, {200.f, 80.f}, &panel);
    dark.getComponent<Image>()->color = Color::rgb(0x1565C0);
    label("Caption", dark, Color::white());
    GameObject& icon = box("Icon", {150.f, -100.f}, {60.f, 60.f}, &panel);
    icon.getComponent<Image>()->sprite = "coin"; // an icon is no backdrop
    label("OnIcon", icon, Color::white());
    GameObject& buy = box("Buy", {0.f, -100.f}, {100.f, 40.f}, &panel);
    buy.addComponent<Button>();
    GameObject& veil = fullScreen("Veil"); // over everything, half transparent
    veil.getComponent<Image>()->color = {0.f, 0.f, 0.f, 0.5f};
    box("Hidden", {0.f, 0.f}, {10.f, 10.f}, &panel).setActive(false);
    engine.runFrames(1);

    const auto tree = collectUiTree(engine);
    // The ten objects made here, the inactive one included, and one more from the fixture.
    ASSERT_EQ(tree.size(), 11u);
    const UiNode& price = node(tree, "UICanvas/Panel/Holder/Price");
    // The panel's centre is (270, 480) and the holder's is 100 higher, at (270, 580); a box of 200
    // x 80 round that starts at (170, 540), and the text fills it.
    EXPECT_EQ(price.rect, (Rect{170.f, 540.f, 200.f, 80.f}));
    EXPECT_GT(price.order, node(tree, "UICanvas/Panel/Holder").order);
    EXPECT_EQ(node(tree, "UICanvas/Panel/Hidden").active, false);
    // Inactive objects are listed but not drawn, which an order of -1 marks.
    EXPECT_EQ(node(tree, "UICanvas/Panel/Hidden").order, -1);
    const UiNode& buyNode = node(tree, "UICanvas/Panel/Buy");
    // Tells whether the button accepts presses, not whether one can reach it; that is what hit
    // shows.
    EXPECT_TRUE(buyNode.interactable);
    EXPECT_EQ(buyNode.hit, "UICanvas/Veil") << "the veil covers the button";

    const auto line = nlohmann::json::parse(uiNodeJson(price));
    EXPECT_EQ(line["path"], "UICanvas/Panel/Holder/Price");
    EXPECT_EQ(line["kind"], "text");
    EXPECT_EQ(line["text"], "Price");
    EXPECT_EQ(line["rect"], nlohmann::json({170.0, 540.0, 200.0, 80.0}));
    EXPECT_EQ(line["color"], nlohmann::json({1.0, 1.0, 1.0, 1.0}));
    for (const char* key : {"active", "raycast", "interactable", "order", "canvas", "sorting", "hit"})
        EXPECT_TRUE(line.contains(key)) << key;

    // White on the white holder reads at 1:1; the veil drawn later is above, not behind.
    auto onHolder = textContrast(tree, price);
    ASSERT_TRUE(onHolder);
    EXPECT_NEAR(onHolder->ratio, 1.0, 1e-6);
    EXPECT_EQ(onHolder->backdropPath, "UICanvas/Panel/Holder");
    auto onBlue = textContrast(tree, node(tree, "UICanvas/Panel/Dark/Caption"));
    ASSERT_TRUE(onBlue);
    // The expected value uses the plain blue: the half-transparent veil covers text and backdrop
    // alike and is not mixed in.
    EXPECT_NEAR(onBlue->ratio, contrastRatio(Color::white(), Color::rgb(0x1565C0)), 1e-6);
    // Over an icon the panel behind it counts.
    auto onIcon = textContrast(tree, node(tree, "UICanvas/Panel/Icon/OnIcon"));
    ASSERT_TRUE(onIcon);
    EXPECT_EQ(onIcon->backdropPath, "UICanvas/Panel");
    EXPECT_FALSE(textContrast(tree, node(tree, "UICanvas/Panel"))) << "not a text";
}

TEST_F(UiTree, TranslucentLayersBlendAndAFallbackBackdropIsUsedWhenNothingIsBehind) {
    GameObject& holder = box("Holder", {0.f, 0.f}, {200.f, 80.f});
    holder.getComponent<Image>()->color = Color::white();
    GameObject& dim = box("Dim", {0.f, 0.f}, {200.f, 80.f});
    dim.getComponent<Image>()->color = {0.f, 0.f, 0.f, 0.5f};
    label("Over", dim, Color::white());
    // Has no image of its own and sits in the bottom left corner, away from Holder and Dim, so
    // nothing lies behind its text.
    GameObject& bare =
        element("Bare", nullptr, {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {10.f, 10.f}, {50.f, 20.f}, false);
    label("Alone", bare, Color::white());
    engine.runFrames(1);
    const auto tree = collectUiTree(engine);
    auto over = textContrast(tree, node(tree, "UICanvas/Dim/Over"));
    ASSERT_TRUE(over);
    // Half black over white gives 0.5 * 0 + 0.5 * 1 = 0.5. The blend is done on the stored colour
    // values, not on linear light.
    EXPECT_NEAR(over->behind.r, 0.5f, 1e-4);
    EXPECT_NEAR(over->ratio, contrastRatio(Color::white(), {0.5f, 0.5f, 0.5f, 1.f}), 1e-6);
    // With nothing behind the text and no fallback colour there is no result at all, rather than a
    // guess.
    EXPECT_FALSE(textContrast(tree, node(tree, "UICanvas/Bare/Alone")));
    auto onSky = textContrast(tree, node(tree, "UICanvas/Bare/Alone"), Color::rgb(0x7EC8F0));
    ASSERT_TRUE(onSky);
    EXPECT_LT(onSky->ratio, 2.0);
    // The fallback colour belongs to no node, so there is no path to report.
    EXPECT_TRUE(onSky->backdropPath.empty());
}

TEST_F(UiTree, PressesFindTappableButtonsByNameOrPathAndNameAmbiguity) {
    GameObject& pageA = box("PageA", {-100.f, 0.f}, {200.f, 400.f});
    GameObject& pageB = box("PageB", {100.f, 0.f}, {200.f, 400.f});
    box("Buy", {0.f, 0.f}, {80.f, 40.f}, &pageA).addComponent<Button>();
    box("Buy", {0.f, 0.f}, {80.f, 40.f}, &pageB).addComponent<Button>();
    // A tab whose copy sits under a page that covers it: only the visible one is tappable.
    GameObject& tabs = box("Tabs", {0.f, 400.f}, {540.f, 100.f});
    box("Tab", {0.f, 0.f}, {80.f, 40.f}, &tabs).addComponent<Button>();
    box("Tab", {0.f, -150.f}, {80.f, 40.f}, &pageB).addComponent<Button>();
    // Lies exactly over PageB's Tab at (370, 330). Although fully transparent it still takes the
    // press, which makes that copy untappable.
    GameObject& cover = box("Cover", {100.f, -150.f}, {80.f, 40.f});
    cover.getComponent<Image>()->color = Color::clear();
    box("Gone", {0.f, 0.f}, {10.f, 10.f}, &pageB).setActive(false);
    engine.runFrames(1);

    glm::vec2 p{0.f};
    std::string error;
    // Both buttons can be tapped, so choosing one silently would be arbitrary. The call fails and
    // lists the paths that would settle it.
    EXPECT_FALSE(findPressTarget(engine, "Buy", p, error));
    EXPECT_NE(error.find(
                  "'Buy' names 2 objects; press one by its path: 'UICanvas/PageA/Buy', 'UICanvas/PageB/Buy'"),
              std::string::npos)
        << error;
    // The end of a path is enough as long as it fits one target.
    ASSERT_TRUE(findPressTarget(engine, "PageB/Buy", p, error)) << error;
    EXPECT_EQ(p, glm::vec2(370.f, 480.f));
    ASSERT_TRUE(findPressTarget(engine, "UICanvas/PageA/Buy", p, error)) << error;
    EXPECT_EQ(p, glm::vec2(170.f, 480.f));
    // Two objects have this name, but covered ones are dropped before the name is judged
    // ambiguous.
    ASSERT_TRUE(findPressTarget(engine, "Tab", p, error)) << error;
    EXPECT_EQ(p, glm::vec2(270.f, 880.f)) << "the tab bar's tab, not the covered copy";
    // As plain text this is the end of PageB's path, but it starts in the middle of a name.
    EXPECT_FALSE(findPressTarget(engine, "ageB/Buy", p, error)) << "paths match whole names";
    EXPECT_FALSE(findPressTarget(engine, "Gone", p, error));
    EXPECT_EQ(error, "nothing named 'Gone' to press ('UICanvas/PageB/Gone' is not active)");
}

} // namespace
