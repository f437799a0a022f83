/*
 * Checks the shipped store content by loading it into a real engine. The first test walks the
 * loaded items and inspects each one's category, payment and event bindings, expecting no error in
 * the recent log. The second builds a small scene by hand, buys knife 1 through its store tile and
 * follows the result into the inventory, the coin balance and the knife's visible skin. The scene
 * objects must exist before the store panel is instantiated and run for a frame.
 */
#include "StoreTestSupport.h"
#include "hud/KnifeUnlock.h"
#include "hud/UIManager.h"
#include "platform/ui/Canvas.h"
#include "store/ZenkItems.h"
#include "store/ZenkPlayer.h"
#include "store/ZenkStore.h"

#include <gtest/gtest.h>

#include <map>

using namespace sb;
using namespace storetest;

namespace {

TEST(StoreContent, ShippedRecordsCoverEveryPanelAndLoadWithoutErrors) {
    auto e = makeEngine(SANDBAG_CONTENT_DIR);
    const ZenkItems& items = ZenkItems::Instance(*e);
    EXPECT_TRUE(e->log().contains("ZENK STORE: Payments loaded. Count: 3") ||
                ZenkPayments::Instance(*e).count() == 3);
    EXPECT_GE(items.GetItemsByCategory(CategoryMain::Knife).size(), 12u);
    EXPECT_GE(items.GetItemsByCategory(CategoryMain::Particle).size(), 8u);
    std::map<std::pair<int, int>, int> soldAlone, notSoldAlone;
    for (const auto& item : items.items()) {
        SCOPED_TRACE(item->itemID);
        const ZenkCategoryData* c = item->categoryData.get();
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->payment.paymentData) << "a category without a payment icon";
        EXPECT_TRUE(item->payment.paymentData);
        // The conditional picks one of the two maps and the pair of main and sub category picks
        // the entry. A missing entry starts at zero, so the first item of a pair counts as 1.
        ++(item->soldAlone
               ? soldAlone
               : notSoldAlone)[{static_cast<int>(c->categoryMain), static_cast<int>(c->categorySub)}];
        if (item->categoryMain() == CategoryMain::Knife) {
            // The knife shows the skin whose index is the item's id.
            ASSERT_EQ(item->onEquip.bindings.size(), 1u);
            EXPECT_EQ(item->onEquip.bindings[0].describe(), "ZenkStoreItemEvents.EquipItem");
            // Reading the argument as an int also checks its type: std::get throws if the binding
            // holds something else.
            EXPECT_EQ(std::get<int>(item->onEquip.bindings[0].arg), item->itemID);
        }
        // The store answers every purchase of the item, made or refused, on its own tile.
        for (const auto& [event, op] : {std::pair{&item->onFailedBuy, "StoreFeedback.Refuse"},
                                        std::pair{&item->onSuccessfulBuy, "StoreFeedback.Unlock"}}) {
            // This has to be an ASSERT, because the next two lines index the first binding.
            ASSERT_EQ(event->bindings.size(), 1u) << op;
            EXPECT_EQ(event->bindings[0].describe(), op);
            EXPECT_EQ(std::get<int>(event->bindings[0].arg), item->itemID);
        }
    }
    EXPECT_GT(soldAlone.size(), 0u);
    EXPECT_GT(notSoldAlone.size(), 0u);
    for (const auto& line : e->log().recent())
        EXPECT_NE(line.kind, LogKind::Error) << line.message;
}

TEST(StoreContent, BuyingAKnifeShowsItsSkinOnTheKnife) {
    auto e = makeEngine(SANDBAG_CONTENT_DIR);
    World& w = e->world();
    w.createObject("Bus").addComponent<EventManager>();
    w.createObject("ItemController").addComponent<ItemController>();
    GameObject& knife = w.createObject("KnifePivot");
    knife.setTag("bicakpivot");
    // Creation order gives Skin0 to Skin11 child indexes 0 to 11, and the knife's skin is looked
    // up by child index. Only Skin0 starts active, so the purchase must both show child 1 and hide
    // child 0.
    for (int i = 0; i < 12; ++i)
        w.createObject("Skin" + std::to_string(i), &knife.transform()).setActive(i == 0);
    GameObject& canvas = w.createObject("UICanvas");
    canvas.addComponent<Canvas>();
    auto prefab = e->resources().loadTemplate("store/StorePanel");
    ASSERT_TRUE(prefab);
    GameObject& panel = w.instantiate(*prefab, &canvas.transform());
    e->runFrames(1);
    auto* store = panel.getComponent<ZenkStore>();
    ASSERT_TRUE(store->initialized);

    UIManager::SetGolden(*e, 1000);
    store->ShowStoreUI(CategoryMain::Knife);
    const ZenkItemData* knife1 = ZenkItems::Instance(*e).GetItemByID(1);
    ASSERT_TRUE(knife1->soldAlone);
    // The last part of the path is the item's id, which names its tile.
    panel.transform().find("Knife/Viewport/Content/Common/1")->gameObject().getComponent<Button>()->click();
    EXPECT_TRUE(ZenkPlayer::Instance(*e).isEquipped(1));
    // The expected balance comes from the loaded record, so a changed price keeps the test valid
    // while it is no more than the 1000 coins set above.
    EXPECT_EQ(UIManager::Golden(*e), 1000 - knife1->payment.required);
    EXPECT_TRUE(knife.transform().child(1).gameObject().activeSelf());
    EXPECT_FALSE(knife.transform().child(0).gameObject().activeSelf());
    for (const auto& line : e->log().recent())
        EXPECT_NE(line.kind, LogKind::Error) << line.message;
}

} // namespace
