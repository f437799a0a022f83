/*
 * Checks the store's grid arithmetic on its own, then drives a store screen through a fixture. The
 * screen tests declare their categories and items before start(), then open pages and read what
 * the player would see: active flags, sprites, colours, positions and texts. Button presses go
 * through click(), so the listeners are tested together with the operations behind them.
 * Ownership, balance, the open page and the pause counter carry over from step to step within a
 * test, so its steps cannot be reordered freely.
 */
#include "StoreScreenFixture.h"
#include "hud/UIManager.h"
#include "platform/audio/SoundCues.h"
#include "platform/ui/Image.h"
#include "store/StoreFeedback.h"
#include "store/StoreGrid.h"

using namespace sb;
using namespace storetest;

namespace {

// The expected sizes follow the rounded square root of the count. For 10 it is 3, and 3 x 3 holds
// only 9, so one column is added (4 x 3), or one row when vertical (3 x 4). For 13 the root rounds
// up to 4 and the square already has room, so the direction makes no difference.
TEST(StoreGrid, GrowsTheRoundedSquareByOneRowOrColumn) {
    struct Case {
        int n;
        bool vertical;
        int columns, rows;
    };
    const Case cases[] = {{1, false, 1, 1},  {2, false, 2, 1}, {2, true, 1, 2},   {5, false, 3, 2},
                          {5, true, 2, 3},   {7, false, 3, 3}, {7, true, 3, 3},   {9, true, 3, 3},
                          {10, false, 4, 3}, {10, true, 3, 4}, {12, false, 4, 3}, {13, true, 4, 4}};
    for (const Case& c : cases) {
        const StoreGrid g = StoreGrid::forCount(c.n, c.vertical);
        EXPECT_EQ(g.columns, c.columns) << c.n << (c.vertical ? " vertical" : "");
        EXPECT_EQ(g.rows, c.rows) << c.n << (c.vertical ? " vertical" : "");
        // Checked apart from the table, so that a wrong row in it cannot accept a grid too small
        // for its items.
        EXPECT_GE(g.columns * g.rows, c.n);
    }
    // Positions are cell centres measured from the middle of the grid, with y pointing up. In the
    // 3 x 3 grid cell 0 is one column left and one row up, (-100, 50), and cell 4 is the centre.
    // With an even number of rows the middle falls between two cells, hence the half step of -25
    // in the 1 x 2 grid.
    const glm::vec2 cell{100.f, 50.f};
    EXPECT_EQ(StoreGrid::forCount(1, false).cellPosition(0, cell), glm::vec2(0.f, 0.f));
    const StoreGrid seven = StoreGrid::forCount(7, false);
    EXPECT_EQ(seven.cellPosition(0, cell), glm::vec2(-100.f, 50.f));
    EXPECT_EQ(seven.cellPosition(4, cell), glm::vec2(0.f, 0.f));
    EXPECT_EQ(seven.cellPosition(6, cell), glm::vec2(-100.f, -50.f)); // last row, left column
    EXPECT_EQ(StoreGrid::forCount(2, true).cellPosition(1, cell), glm::vec2(0.f, -25.f));
}

class StoreScreen : public StoreScreenFixture {};

TEST_F(StoreScreen, CopiesThePageAndPanelPerCategoryWithTheControlsFirst) {
    // Only Knife/Common gets a category here, yet the loop below expects both pages with all four
    // panels: the copies do not depend on the content.
    content.category("KC", "Knife", "Common", "Coin", 500, true, true);
    content.item(1, "KC", "Coin", 10);
    start();
    for (const char* page : {"Knife", "Particle"}) {
        for (const char* panel : {"Common", "Uncommon", "Heroes", "Legendary"}) {
            SCOPED_TRACE(std::string(page) + "/" + panel);
            GameObject& p = panelObject(page, panel);
            EXPECT_EQ(p.activeSelf(), std::string(panel) == "Common"); // copies start hidden
            // The children are compared by index, so a control added or moved in the panel breaks
            // this list even if every name is still there.
            const char* order[] = {"BuyRandomButton", "WatchAdButton", "InfoText", "Progress", "ItemHolder"};
            for (std::size_t i = 0; i < std::size(order); ++i)
                EXPECT_EQ(p.transform().child(i).gameObject().name(), order[i]);
        }
        EXPECT_FALSE(at(page).activeSelf());
    }
    EXPECT_EQ(store->mainStoreList.size(), 2u);
    // The tab that is selected at the start cannot be pressed, and it is also remembered as the
    // last tab.
    EXPECT_FALSE(store->beginTab->interactable);
    EXPECT_EQ(store->lastTab.get(), store->beginTab.get());
}

// The counter tells which calls raise the toggle: it stays 0 after a bad index, becomes 1 with the
// index form, holds at 1 through the string forms, and reaches 2 only once the store is closed.
TEST_F(StoreScreen, ShowAndHideRaiseThePauseToggleOnlyFromTheIndexFormAndHideUI) {
    content.category("KC", "Knife", "Common", "Coin", 500);
    content.category("PC", "Particle", "Common", "Coin", 300);
    content.item(1, "KC", "Coin", 10);
    content.item(2, "PC", "Coin", 10);
    start();
    // An index without a page is logged and changes nothing: no page, no tab bar, no toggle.
    store->ShowStoreUI(7);
    EXPECT_EQ(engine->log().count("ZENK STORE: INVALID ENUM NAME!"), 1u);
    EXPECT_FALSE(at("Knife").activeSelf());
    EXPECT_FALSE(at("StoreTab").activeSelf());
    EXPECT_EQ(counter->count, 0);

    store->ShowStoreUI(0);
    EXPECT_TRUE(at("Knife").activeSelf());
    EXPECT_TRUE(at("StoreTab").activeSelf());
    EXPECT_EQ(counter->count, 1);

    store->ShowStoreUI(std::string("Particle"));
    EXPECT_FALSE(at("Knife").activeSelf());
    EXPECT_TRUE(at("Particle").activeSelf());
    // A string may hold a number as well as a name: "0" opens the same page as index 0.
    store->ShowStoreUI(std::string("0"));
    EXPECT_TRUE(at("Knife").activeSelf());
    // An unknown name leaves the open page as it was, rather than closing it before the name is
    // checked.
    store->ShowStoreUI(std::string("Sword"));
    EXPECT_EQ(engine->log().count("ZENK STORE: INVALID ENUM NAME!"), 2u);
    EXPECT_TRUE(at("Knife").activeSelf());
    EXPECT_EQ(counter->count, 1);

    // A pair without items is never shown.
    EXPECT_FALSE(panelObject("Knife", "Uncommon").activeSelf());

    // The tab bar's bindings in data drive the same operations.
    at("StoreTab/ParticleTab").getComponent<Button>()->click();
    EXPECT_TRUE(at("Particle").activeSelf());
    // The open page's tab is disabled and the one left behind is enabled again, so exactly one of
    // the two can be pressed.
    EXPECT_FALSE(at("StoreTab/ParticleTab").getComponent<Button>()->interactable);
    EXPECT_TRUE(at("StoreTab/KnifeTab").getComponent<Button>()->interactable);

    at("StoreTab/CloseButton").getComponent<Button>()->click();
    EXPECT_FALSE(at("Knife").activeSelf());
    EXPECT_FALSE(at("Particle").activeSelf());
    EXPECT_FALSE(at("StoreTab").activeSelf());
    // One more than before the tab press, so the press on the tab and the one on the close button
    // raised the toggle once between them.
    EXPECT_EQ(counter->count, 2);
}

// Item 1 is owned and equipped, 2 only owned, 3 for sale and 4 locked. Items 5 to 7 are there to
// fill the grid to seven.
TEST_F(StoreScreen, HoldersShowTheFourItemStatesAndAreLaidOutInTheGrid) {
    content.category("KC", "Knife", "Common", "Coin", 500);
    content.item(1, "KC", "Coin", 10);
    content.item(2, "KC", "Coin", 10);
    content.item(3, "KC", "Coin", 30);
    content.item(4, "KC", "Coin", 30, false);
    for (int id = 5; id <= 7; ++id)
        content.item(id, "KC", "Coin", 30);
    start();
    ZenkPlayer& player = ZenkPlayer::Instance(*engine);
    // Item 1 is owned before it is used, and item 2 is owned but not used, which leaves 1 as the
    // equipped one.
    player.OwnItem(1);
    ZenkItems::Instance(*engine).GetItemByID(1)->Use(*engine);
    player.OwnItem(2);
    store->showLockedItems = false; // the plain look; the shipped store shows locked items
    store->ShowStoreUI(CategoryMain::Knife);

    // What one holder has to show: mark is the equipped sign, price the payment pill, and
    // pressable covers both the button's flag and its listeners.
    struct Expect {
        int id;
        bool mark, price;
        const char* sprite;
        Color color;
        bool pressable;
    };
    // Owned items keep their picture's colours at three quarters opacity; black at the same
    // opacity turns the picture into a silhouette. The locked sprite takes the light tint because
    // it is a picture of its own here.
    const Color tint{1, 1, 1, 0.75f};
    const Color dark{0, 0, 0, 0.75f};
    const Expect rows[] = {
        {1, true, false, "icon_1", tint, false},
        {2, false, false, "icon_2", tint, true},
        {3, false, true, "icon_3", dark, true},
        {4, false, false, "locked", tint, false},
    };
    for (const Expect& x : rows) {
        SCOPED_TRACE(x.id);
        GameObject& h = holder("Knife", "Common", x.id);
        EXPECT_EQ(h.transform().find("ItemEquipped")->gameObject().getComponent<Image>()->enabled(), x.mark);
        EXPECT_EQ(h.transform().find("ItemPayment")->gameObject().activeSelf(), x.price);
        const Image* icon = h.transform().find("ItemIcon")->gameObject().getComponent<Image>();
        EXPECT_EQ(icon->sprite, x.sprite);
        EXPECT_EQ(icon->color, x.color);
        const Button* b = h.getComponent<Button>();
        EXPECT_EQ(b->interactable, x.pressable);
        // A holder that cannot be pressed has no listeners at all, so its state does not rest on
        // the interactable flag alone.
        EXPECT_EQ(b->onClick.listenerCount(), x.pressable ? 2u : 0u);
    }
    GameObject& forSale = holder("Knife", "Common", 3);
    EXPECT_EQ(forSale.transform().find("ItemPayment/Price")->gameObject().getComponent<Text>()->text, "30");
    EXPECT_EQ(forSale.transform().find("ItemPayment/PaymentIcon")->gameObject().getComponent<Image>()->sprite,
              "icon_Coin");
    const ZenkStore::StoreBase* panel = store->panel(CategoryMain::Knife, CategorySub::Common);
    // Items 1 and 2 count as owned, equipped or not. The holder list below counts all seven, the
    // locked one included.
    EXPECT_EQ(panel->ownedItemCount, 2);
    EXPECT_EQ(panel->itemHolderList.size(), 7u);
    // Seven items: three rows of three, the last row holding one item on the left; cells are
    // the shipped tile (150 x 170) and the store's spacing (14) between them.
    const float w = 150.f + 14.f, h = 170.f + 14.f;
    // The first item is one cell of 164 x 184 left and up from the centre. Item 5 has index 4, the
    // middle cell, and item 7 has index 6, the left cell of the last row.
    EXPECT_EQ(holder("Knife", "Common", 1).getComponent<RectTransform>()->anchoredPosition, glm::vec2(-w, h));
    EXPECT_EQ(holder("Knife", "Common", 5).getComponent<RectTransform>()->anchoredPosition, glm::vec2(0, 0));
    EXPECT_EQ(holder("Knife", "Common", 7).getComponent<RectTransform>()->anchoredPosition,
              glm::vec2(-w, -h));

    // Pressing the owned holder equips it; the page is refilled at once.
    holder("Knife", "Common", 2).getComponent<Button>()->click();
    // Equipping 2 takes the mark from 1, so the two holders swap which one can be pressed.
    EXPECT_TRUE(player.isEquipped(2));
    EXPECT_FALSE(player.isEquipped(1));
    EXPECT_FALSE(holder("Knife", "Common", 2).getComponent<Button>()->interactable);
    EXPECT_TRUE(holder("Knife", "Common", 1).getComponent<Button>()->interactable);
    // Pressing a holder for sale buys it with the item's own price.
    UIManager::SetGolden(*engine, 35);
    // Item 3 costs 30, so 35 leaves 5. The category's own price of 500 could not be paid from this
    // balance, which shows that the item's price is the one used.
    holder("Knife", "Common", 3).getComponent<Button>()->click();
    EXPECT_TRUE(player.IsOwned(3));
    EXPECT_EQ(UIManager::Golden(*engine), 5);
    EXPECT_FALSE(holder("Knife", "Common", 3).transform().find("ItemPayment")->gameObject().activeSelf());
    // The count rises from 2 to 3 with the purchase, without the page being opened again.
    EXPECT_EQ(store->panel(CategoryMain::Knife, CategorySub::Common)->ownedItemCount, 3);
    // An equipped item's holder does nothing even when called directly.
    store->StoreItemClick(2);
    EXPECT_TRUE(player.isEquipped(2));
}

// The counterpart of the plain look above: with showLockedItems on, a locked item has its own icon
// in black and its price, where the plain look has the "locked" sprite and no price.
TEST_F(StoreScreen, LockedItemsShowAsSilhouettesWithTheirPriceAndStayUnpressable) {
    content.category("KC", "Knife", "Common", "Coin", 500);
    content.item(1, "KC", "Coin", 10);
    content.item(2, "KC", "Key", 5, false);
    start();
    // An assertion that stops the test, since everything below depends on this default.
    ASSERT_TRUE(store->showLockedItems); // as shipped
    store->ShowStoreUI(CategoryMain::Knife);
    GameObject& locked = holder("Knife", "Common", 2);
    const Image* icon = locked.transform().find("ItemIcon")->gameObject().getComponent<Image>();
    EXPECT_EQ(icon->sprite, "icon_2");
    EXPECT_EQ(icon->color, (Color{0, 0, 0, 0.75f}));
    EXPECT_TRUE(locked.transform().find("ItemPayment")->gameObject().activeSelf());
    EXPECT_EQ(locked.transform().find("ItemPayment/Price")->gameObject().getComponent<Text>()->text, "5");
    // The payment icon follows the item's currency, Key, and not the category's, which is Coin.
    EXPECT_EQ(locked.transform().find("ItemPayment/PaymentIcon")->gameObject().getComponent<Image>()->sprite,
              "icon_Key");
    const Button* b = locked.getComponent<Button>();
    EXPECT_FALSE(b->interactable);
    EXPECT_EQ(b->onClick.listenerCount(), 0u);
    // Not pressable, yet not greyed out: a card keeps its colours whatever its state.
    EXPECT_EQ(b->tint(), Color::white());
    EXPECT_EQ(store->panel(CategoryMain::Knife, CategorySub::Common)->ownedItemCount, 0);
}

TEST_F(StoreScreen, ButtonsAndInformationFollowTheCategoryFlags) {
    // The last three flags are, in order, the random-buy button, the advertisement button and the
    // progress display. The three categories cover both buttons, one button and none.
    content.category("KC", "Knife", "Common", "Coin", 500, true, true, false);
    content.category("KU", "Knife", "Uncommon", "Key", 7, true, false, true);
    content.category("KH", "Knife", "Heroes", "Coin", 9, false, false, false);
    // Every category gets an item, because a panel without items stays hidden.
    content.item(1, "KC", "Coin", 10);
    content.item(2, "KU", "Coin", 10);
    content.item(3, "KH", "Coin", 10);
    start();
    store->ShowStoreUI(CategoryMain::Knife);
    // Returns the whole anchored position despite its name; the checks below take x for the
    // buttons and y for the information text.
    auto x = [&](const char* panel, const char* child) {
        return panelObject("Knife", panel)
            .transform()
            .find(child)
            ->gameObject()
            .getComponent<RectTransform>()
            ->anchoredPosition;
    };
    auto active = [&](const char* panel, const char* child) {
        return panelObject("Knife", panel).transform().find(child)->gameObject().activeSelf();
    };
    // Both buttons: side by side, each moved by half its own width (220).
    EXPECT_EQ(x("Common", "BuyRandomButton").x, -110.f);
    EXPECT_EQ(x("Common", "WatchAdButton").x, 110.f);
    // With a button shown the text sits 72 below the button's place at 200, so at 128.
    EXPECT_EQ(x("Common", "InfoText").y, 200.f - 72.f);
    EXPECT_FALSE(active("Common", "Progress"));
    // The button carries the category's price of 500, not the item's 10.
    EXPECT_EQ(panelObject("Knife", "Common")
                  .transform()
                  .find("BuyRandomButton/UnlockPrice")
                  ->gameObject()
                  .getComponent<Text>()
                  ->text,
              "500");
    EXPECT_EQ(
        panelObject("Knife", "Common").transform().find("InfoText")->gameObject().getComponent<Text>()->text,
        "info KC");
    // The random-buy button alone is centred and the advertisement button hidden.
    EXPECT_EQ(x("Uncommon", "BuyRandomButton").x, 0.f);
    EXPECT_FALSE(active("Uncommon", "WatchAdButton"));
    EXPECT_TRUE(active("Uncommon", "Progress"));
    EXPECT_EQ(panelObject("Knife", "Uncommon")
                  .transform()
                  .find("BuyRandomButton/UnlockPaymentIcon")
                  ->gameObject()
                  .getComponent<Image>()
                  ->sprite,
              "icon_Key");
    // Nothing shown: the information text takes the button's place.
    EXPECT_FALSE(active("Heroes", "BuyRandomButton"));
    EXPECT_EQ(x("Heroes", "InfoText").y, 200.f);
    EXPECT_EQ(store->GetStoreProgressTransform(CategoryMain::Knife, CategorySub::Uncommon),
              panelObject("Knife", "Uncommon")
                  .transform()
                  .find("Progress")
                  ->gameObject()
                  .getComponent<RectTransform>());
}

} // namespace

namespace {
// Looks for a clip among the sounds waiting to be played. Only the first count entries of pending
// are in use, so the search stops there. The tests ask right after the action, before they run
// another frame.
bool cued(Engine& e, std::string_view clip) {
    const SoundCues& q = SoundCues::of(e);
    for (std::size_t i = 0; i < q.count; ++i)
        if (clip == q.pending[i].clip) return true;
    return false;
}
} // namespace

// What a tap in the store answers: a purchase the balance cannot pay shakes the item's tile and
// the balance with their pills red, then puts both back; a purchase shows the new skin over the
// store until its time is up or a tap skips it. Both sound.
TEST_F(StoreScreen, ARefusalShakesTheTileAndAPurchaseShowsTheUnlockMoment) {
    content.category("KC", "Knife", "Common", "Coin", 500);
    content.item(1, "KC", "Coin", 30);
    content.item(2, "KC", "Coin", 10);
    start();
    store->ShowStoreUI(CategoryMain::Knife);
    auto* feedback = root->getComponent<StoreFeedback>();
    ASSERT_NE(feedback, nullptr);
    RectTransform* tile = holder("Knife", "Common", 1).getComponent<RectTransform>();
    Image* pill =
        holder("Knife", "Common", 1).transform().find("ItemPayment")->gameObject().getComponent<Image>();
    Image* balance = at("StoreTab/Coins").getComponent<Image>();
    // The resting position and colours are taken before the refusal; the end of the shake has to
    // bring back exactly these values.
    const glm::vec2 home = tile->anchoredPosition;
    const Color pillColor = pill->color, balanceColor = balance->color;

    feedback->Refuse(1);
    EXPECT_TRUE(cued(*engine, "fail"));
    // A shake may pass through the resting position on a given frame, so one displaced frame out
    // of six is enough.
    bool moved = false;
    for (int i = 0; i < 6; ++i) {
        engine->runFrames(1);
        moved = moved || tile->anchoredPosition != home;
    }
    EXPECT_TRUE(moved) << "the tile did not shake";
    // The colours are read after the sixth frame, while the shake is still running.
    EXPECT_NE(pill->color, pillColor);
    EXPECT_NE(balance->color, balanceColor);
    engine->runFrames(30); // past the 0.4 s shake
    EXPECT_EQ(tile->anchoredPosition, home);
    EXPECT_EQ(pill->color, pillColor);
    EXPECT_EQ(balance->color, balanceColor);

    GameObject& moment = at("UnlockMoment");
    Image* icon = feedback->momentIcon.get();
    ASSERT_NE(icon, nullptr);
    // The icon's resting size, needed twice: to see the pop change it and to see both ways of
    // ending restore it.
    const glm::vec2 size = icon->gameObject().getComponent<RectTransform>()->sizeDelta;
    feedback->Unlock(2);
    EXPECT_TRUE(cued(*engine, "purchase"));
    EXPECT_TRUE(moment.activeSelf());
    EXPECT_EQ(icon->sprite, "icon_2");
    // The title is made from the name of the item's page, Knife.
    EXPECT_EQ(feedback->momentTitle->text, "NEW KNIFE!");
    engine->runFrames(3);
    EXPECT_NE(icon->gameObject().getComponent<RectTransform>()->sizeDelta, size) << "the icon does not pop";
    engine->runFrames(40); // past its 0.6 s
    EXPECT_FALSE(moment.activeSelf());
    EXPECT_EQ(icon->gameObject().getComponent<RectTransform>()->sizeDelta, size);
    // A tap on it ends it at once.
    feedback->Unlock(2);
    // Two frames let the pop begin, so the tap arrives in the middle of it.
    engine->runFrames(2);
    at("UnlockMoment").getComponent<Button>()->click();
    EXPECT_FALSE(moment.activeSelf());
    // Ending by a tap must restore the size too; otherwise the next moment would start from a
    // half-popped icon.
    EXPECT_EQ(icon->gameObject().getComponent<RectTransform>()->sizeDelta, size);
}
