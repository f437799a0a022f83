#include "ScenarioFixture.h"
#include "ScreenCheck.h"

#include "core/LevelManager.h"
#include "hud/UIManager.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace sb;
using namespace sb::scenario;

// The store and the settings panel as a player meets them on the first stages: pressed through
// with the pointer, looked at in the order the UI is drawn.

namespace {

const std::string kStore = "UICanvas/StorePanel";
const std::string kTabs = kStore + "/StoreTab";

void tap(Scenario& s, const std::string& path) {
    s.press(path);
    s.runFor(0.1);
}

// The object a press at the centre of `path` reaches: the pointer handler over it.
std::string pressedAt(Scenario& s, const std::string& path) {
    glm::vec2 point{0.f};
    if (!findPressPoint(s.engine(), path, point)) return "(not on screen)";
    const GameObject* top = EventSystem::of(s.engine()).raycast(point);
    for (const Transform* t = top ? &top->transform() : nullptr; t; t = t->parent()) {
        if (t->gameObject().getComponent<Button>()) return objectPath(t->gameObject());
    }
    return top ? objectPath(*top) : "(nothing)";
}

// Every drawn text at `root` and below that reads below 4.5:1 against what the UI draws behind
// it, or against either end of the sky's gradient where no panel lies behind it.
std::vector<std::string> faintTexts(Scenario& s, const std::string& root) {
    const auto tree = collectUiTree(s.engine());
    std::vector<std::string> faint;
    for (const UiNode& n : tree) {
        if (n.kind != UiNode::Kind::Text || n.order < 0 || n.text.empty() || n.path.rfind(root, 0) != 0)
            continue;
        double worst = 21.0;
        for (Color sky : {kSkyTop, kSkyBottom}) {
            if (const auto c = textContrast(tree, n, sky)) worst = std::min(worst, c->ratio);
        }
        if (worst < 4.5) faint.push_back(n.path + " '" + n.text + "' " + std::to_string(worst));
    }
    return faint;
}

} // namespace

TEST(StorePanel, TheTabBarTakesPressesOnEveryPageAndClosingResumesTheGame) {
    // Routes through the tabs, each ending on CLOSE.
    const std::vector<std::vector<std::string>> routes = {
        {},
        {"ParticleTab"},
        {"ParticleTab", "KnifeTab"},
        {"ParticleTab", "KnifeTab", "ParticleTab"},
    };
    for (const auto& route : routes) {
        Scenario s;
        s.runFor(0.5);
        tap(s, "UICanvas/SBFillAndHeartsPanel/StoreButton");
        ASSERT_EQ(s.engine().time().timeScale, 0.f);
        for (const std::string& tab : route) {
            tap(s, kTabs + "/" + tab);
            const std::string page = tab == "KnifeTab" ? "Knife" : "Particle";
            EXPECT_TRUE(s.active(kStore + "/" + page)) << tab;
            EXPECT_FALSE(s.active(kStore + "/" + (page == "Knife" ? "Particle" : "Knife"))) << tab;
            for (const char* button : {"KnifeTab", "ParticleTab", "CloseButton"})
                EXPECT_EQ(pressedAt(s, kTabs + "/" + button), kTabs + "/" + button) << "after " << tab;
        }
        tap(s, kTabs + "/CloseButton");
        EXPECT_FALSE(s.active(kTabs)) << route.size();
        EXPECT_FALSE(s.active(kStore + "/Knife"));
        EXPECT_FALSE(s.active(kStore + "/Particle"));
        EXPECT_EQ(s.count(EventName::SkinsPanelGameStop), 2) << route.size();
        EXPECT_EQ(s.engine().time().timeScale, 1.f) << route.size();
    }
}

TEST(StorePanel, WatchAdGrantsItsCoinsOncePerWatchedAd) {
    // The Common knife panel's ad button, pressed once per ad, under the ad profiles a player
    // meets: an ad watched to its reward gives the coins the button shows, once; one that fails
    // to show or never rewards gives nothing; with no ad to show the button cannot be pressed.
    struct Case {
        const char* profile;
        bool pressable;
        int coins; // after two presses, each followed by the whole ad
    };
    const Case cases[] = {
        {"fill", true, 400},    {"reward-after-close", true, 400},
        {"no-reward", true, 0}, {"displayfail", true, 0},
        {"nofill", false, 0},
    };
    const std::string button = kStore + "/Knife/Viewport/Content/Common/WatchAdButton";
    for (const Case& c : cases) {
        Scenario s(c.profile);
        s.runFor(1.0); // the first rewarded ad has loaded (or failed to)
        tap(s, "UICanvas/SBFillAndHeartsPanel/StoreButton");
        ASSERT_TRUE(s.active(button)) << c.profile;
        EXPECT_EQ(s.engine()
                      .world()
                      .find("UICanvas")
                      ->transform()
                      .find("StorePanel/Knife/Viewport/Content/Common/WatchAdButton/Amount")
                      ->gameObject()
                      .getComponent<Text>()
                      ->text,
                  "+200");
        for (int i = 0; i < 2; ++i) {
            const auto* b = s.engine()
                                .world()
                                .find("UICanvas")
                                ->transform()
                                .find("StorePanel/Knife/Viewport/Content/Common/WatchAdButton");
            EXPECT_EQ(b->gameObject().getComponent<Button>()->interactable, c.pressable) << c.profile;
            tap(s, button);
            s.runFor(6.0); // display, 3 s of watching, the close and the next load
        }
        EXPECT_EQ(UIManager::Golden(s.engine()), c.coins) << c.profile;
        EXPECT_EQ(s.engine().time().timeScale, 0.f) << c.profile << ": the store is still open";
    }
}

TEST(StorePanel, EveryLabelAndPriceReadsAndTheBalanceShowsWhileOpen) {
    Scenario s;
    s.runFor(0.5);
    UIManager::SetGolden(s.engine(), 1234);
    tap(s, "UICanvas/SBFillAndHeartsPanel/StoreButton");
    for (const char* tab : {"ParticleTab", "KnifeTab"}) {
        EXPECT_EQ(faintTexts(s, kStore), std::vector<std::string>{}) << "before " << tab;
        // The balance is drawn over the page, so the player sees it.
        const auto list = collectUiDrawList(s.engine());
        const auto balance = drawIndex(list, kTabs + "/Coins/BuyTheCoinsMarket");
        ASSERT_TRUE(balance.has_value());
        EXPECT_EQ(list[*balance].text, "1234");
        for (const char* page : {"Knife", "Particle"}) {
            const auto p = drawIndex(list, kStore + "/" + page);
            if (p) {
                EXPECT_LT(*p, *balance) << page;
            }
        }
        tap(s, kTabs + "/" + tab);
    }
    // The prices are drawn: the knife page has items for sale.
    const auto list = collectUiDrawList(s.engine());
    int prices = 0;
    for (const auto& item : list)
        prices += item.kind == UiDrawItem::Kind::Text && item.object->name() == "Price" ? 1 : 0;
    EXPECT_GT(prices, 0);
}

TEST(Tutorials, PanelsCoverThemAndTheirTextReadsBesideTheStage) {
    struct Case {
        int level;
        const char* tutorial;
    };
    for (const Case c : {Case{1, "Tutorial1"}, Case{8, "Tutorial3"}}) {
        Scenario s("fill", c.level);
        s.runFor(0.5);
        const GameObject* stage = find<LevelManager>(s)->activeStageObject.get();
        ASSERT_NE(stage, nullptr);
        const std::string tutorial = objectPath(*stage) + "/" + c.tutorial;
        ASSERT_TRUE(s.active(tutorial)) << c.level;

        auto list = collectUiDrawList(s.engine());
        EXPECT_EQ(faintTexts(s, tutorial), std::vector<std::string>{}) << c.level;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].kind != UiDrawItem::Kind::Text || objectPath(*list[i].object).rfind(tutorial, 0) != 0)
                continue;
            for (const Rect& r : colliderRects(s.engine(), *stage))
                EXPECT_FALSE(overlaps(list[i].screen, r))
                    << c.level << " '" << list[i].text << "' at y " << list[i].screen.y
                    << " over an object at y " << r.y << ".." << r.y + r.height;
        }

        // Each panel's backdrop is drawn after (over) everything of the tutorial.
        struct Panel {
            const char* open;
            std::string backdrop, close;
        };
        const Panel panels[] = {
            {"UICanvas/TopBand/SettingsButton", "UICanvas/SettingsPanel",
             "UICanvas/SettingsPanel/Card/CloseButton"},
            {"UICanvas/SBFillAndHeartsPanel/StoreButton", kStore + "/Knife", kTabs + "/CloseButton"},
        };
        for (const Panel& p : panels) {
            tap(s, p.open);
            list = collectUiDrawList(s.engine());
            const auto backdrop = drawIndex(list, p.backdrop);
            ASSERT_TRUE(backdrop.has_value()) << p.backdrop;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (objectPath(*list[i].object).rfind(tutorial, 0) == 0) {
                    EXPECT_LT(i, *backdrop) << objectPath(*list[i].object) << " over " << p.backdrop;
                }
            }
            tap(s, p.close);
        }
        EXPECT_TRUE(s.active(tutorial)) << "pressing panels is not the first touch";
    }
}

TEST(Tutorials, OneHintShowsAtATime) {
    // A stage's tutorial overlay and the HUD's own touch hint (hand and label) would draw two
    // hands at once: the HUD's hint waits while the overlay shows.
    const std::string hudHint = "UICanvas/MainPanel";
    for (const auto& [level, name] : {std::pair{1, "Tutorial1"}, std::pair{8, "Tutorial3"}}) {
        Scenario s("fill", level);
        s.runFor(0.5);
        const std::string tutorial = objectPath(*find<LevelManager>(s)->activeStageObject.get()) + "/" + name;
        ASSERT_TRUE(s.active(tutorial)) << level;
        EXPECT_FALSE(s.active(hudHint)) << level;
        // Closing the settings brings the HUD back, but not its hint over the overlay.
        tap(s, "UICanvas/TopBand/SettingsButton");
        tap(s, "UICanvas/SettingsPanel/Card/CloseButton");
        EXPECT_FALSE(s.active(hudHint)) << level;

        // The first touch hides the overlay for good; the stage played again shows the HUD's hint.
        s.engine().input().push({PointerPhase::Down, 0, {270.f, 300.f}});
        s.runFor(0.1);
        s.engine().input().push({PointerPhase::Up, 0, {270.f, 300.f}});
        s.runFor(0.1);
        EXPECT_FALSE(s.active(tutorial)) << level;
        tap(s, "UICanvas/RefreshButton");
        s.runFor(0.5);
        EXPECT_FALSE(s.active(objectPath(*find<LevelManager>(s)->activeStageObject.get()) + "/" + name));
        EXPECT_TRUE(s.active(hudHint)) << level;
    }
}

TEST(HudAndPanels, ALevelLoadedInPlaceShowsOnlyItsOwnStageMarkers) {
    // Level 2 (two stages) in play; the level selector then picks level 10 at stage 2 of 3,
    // and the level is started again from its first stage.
    Scenario s("fill", 2);
    s.runFor(0.5);
    LevelManager& lm = *find<LevelManager>(s);
    auto dropdown = [&](const char* name, const char* option) {
        auto& d = s.engine().world().createObject(name).addComponent<Dropdown>();
        d.addOptions({option});
        return CompRef<Dropdown>(&d);
    };
    lm.LevelDropdown = dropdown("LevelChoice", "10");
    lm.StageDropdown = dropdown("StageChoice", "1");
    const Transform& row =
        *s.engine().world().find("UICanvas")->transform().find("TopBand/LevelRow/LevelStageParent");
    // Marker j shows "reached" through its first child.
    auto reached = [&] {
        std::vector<bool> out;
        for (std::size_t j = 0; j < row.childCount(); ++j)
            out.push_back(row.child(j).childCount() > 0 && row.child(j).child(0).gameObject().activeSelf());
        return out;
    };
    ASSERT_EQ(reached(), (std::vector<bool>{true, false}));
    lm.LevelSec(0);
    s.runFor(0.1);
    EXPECT_EQ(lm.curLevel, 10);
    EXPECT_EQ(lm.curStage, 1);
    EXPECT_EQ(reached(), (std::vector<bool>{true, true, false}));
    lm.Refresh(0);
    s.runFor(0.1);
    EXPECT_EQ(reached(), (std::vector<bool>{true, false, false}));
}

TEST(HudAndPanels, EveryTextReadsOverWhatIsBehindIt) {
    struct Case {
        const char* name;
        std::function<void(Scenario&)> open;
    };
    auto show = [](const char* name) {
        return [name](Scenario& s) { s.engine().world().findIncludingInactive(name)->setActive(true); };
    };
    const Case cases[] = {
        {"the HUD", [](Scenario&) {}},
        {"settings", [](Scenario& s) { tap(s, "UICanvas/TopBand/SettingsButton"); }},
        {"completed", [](Scenario&) { EventManager::TriggerEvent(EventName::LevelCompleted); }},
        {"failed", show("FailedPanel")},
        {"ready", show("ReadyButton")},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.runFor(0.5);
        c.open(s);
        s.runFor(0.1);
        EXPECT_EQ(faintTexts(s, "UICanvas"), std::vector<std::string>{}) << c.name;
    }
}

TEST(StorePanel, EveryItemOfAPageCanBeSeenPanelByPanelWithDotsTitleAndArrows) {
    struct Page {
        const char* tab;
        const char* name;
        std::vector<std::string> titles;
        int items;
    };
    const Page pages[] = {
        {"KnifeTab", "Knife", {"COMMON", "UNCOMMON", "HEROES", "LEGENDARY"}, 12},
        {"ParticleTab", "Particle", {"COMMON", "UNCOMMON", "HEROES"}, 8},
    };
    Scenario s;
    s.runFor(0.5);
    tap(s, "UICanvas/SBFillAndHeartsPanel/StoreButton");
    for (const Page& page : pages) {
        tap(s, kTabs + "/" + page.tab);
        // A page reads its rest position again 0.25 s after it first shows: no arrow to snap
        // with before that.
        EXPECT_FALSE(s.active(kStore + "/" + page.name + "/Pager/Next"));
        s.runFor(0.3);
        const std::string pager = kStore + "/" + page.name + "/Pager";
        int seen = 0;
        for (std::size_t i = 0; i < page.titles.size(); ++i) {
            SCOPED_TRACE(std::string(page.name) + " panel " + std::to_string(i));
            const auto list = collectUiDrawList(s.engine());
            const auto title = drawIndex(list, pager + "/Title");
            ASSERT_TRUE(title.has_value());
            EXPECT_EQ(list[*title].text, page.titles[i]);
            // One dot per panel, the shown one in the text colour.
            int dots = 0, filled = 0;
            for (const auto& item : list) {
                if (objectPath(*item.object) != pager + "/Dots/Dot") continue;
                ++dots;
                filled += item.color == Color::rgb(0x263238) ? 1 : 0;
            }
            EXPECT_EQ(dots, static_cast<int>(page.titles.size()));
            EXPECT_EQ(filled, 1);
            EXPECT_EQ(s.active(pager + "/Previous"), i > 0);
            EXPECT_EQ(s.active(pager + "/Next"), i + 1 < page.titles.size());
            // The holders drawn inside the screen: every item of the panel, readable.
            for (const auto& item : list) {
                const std::string p = objectPath(*item.object);
                if (item.object->name() == "ItemIcon" && item.screen.x >= 0.f &&
                    item.screen.x + item.screen.width <= 540.f && p.rfind(kStore + "/" + page.name, 0) == 0)
                    ++seen;
            }
            EXPECT_EQ(faintTexts(s, kStore), std::vector<std::string>{});
            if (i + 1 < page.titles.size()) {
                tap(s, pager + "/Next");
                s.runFor(0.3); // the snap takes 0.2 s
            }
        }
        EXPECT_EQ(seen, page.items) << page.name;
        // Back to the first panel with the other arrow.
        for (std::size_t i = 1; i < page.titles.size(); ++i) {
            tap(s, pager + "/Previous");
            s.runFor(0.3);
        }
        EXPECT_FALSE(s.active(pager + "/Previous"));
    }
}
