/*
 * Checks the store's catalogue and purchase rules end to end, on small content folders instead of
 * the game's own. The tests write their payment, category and item records first, then make an
 * engine on that folder and reach the items, payments and player through an `Instance` call that
 * takes the engine. A purchase starts at the item, draws on the coin balance held by `UIManager`,
 * and ends in the player's owned and equipped state. Results are read back from the item's events,
 * the engine's log and its settings.
 */
#include "StoreTestSupport.h"
#include "hud/UIManager.h"
#include "store/ZenkItems.h"
#include "store/ZenkPlayer.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace storetest;

namespace {

// Wires every event of an item into a journal.
void journalEvents(const ZenkItemData& item, std::vector<std::string>& journal) {
    // The listeners hold the journal by reference, so it must outlive every event the item can
    // still raise.
    item.onAskToBuy.addListener([&journal] { journal.push_back("ask"); });
    item.onEquip.addListener([&journal] { journal.push_back("equip"); });
    item.onSuccessfulBuy.addListener([&journal] { journal.push_back("success"); });
    item.onFailedBuy.addListener([&journal] { journal.push_back("failed"); });
}

// Knife has two subcategories, so the main-category lookup must join KC and KL while the one with
// Common must leave item 1 out.
TEST(ZenkCatalogue, LoadsTheFoldersLogsTheCountsAndLooksUpInCatalogueOrder) {
    TempContent c;
    c.payments();
    c.category("KC", "Knife", "Common", "Coin", 10);
    c.category("KL", "Knife", "Legendary", "Key", 10);
    c.category("PC", "Particle", "Common", "Coin", 10);
    // The ids are written out of order, so a result of 1, 3, 4 cannot come from the order of these
    // calls.
    c.item(3, "KC", "Coin", 1);
    c.item(1, "KL", "Coin", 1);
    c.item(2, "PC", "Coin", 1);
    c.item(4, "KC", "Coin", 1);
    // A second record under an id already taken is dropped, not allowed to shadow the first.
    c.write("_ZenkItemData/ZZDuplicate", {{"type", "ZenkItemData"},
                                          {"categoryData", "_ZenkCategoryData/PC"},
                                          {"itemID", 3},
                                          {"payment", TempContent::price("Coin", 1)}});
    auto e = makeEngine(c.dir);
    ZenkItems& items = ZenkItems::Instance(*e);
    EXPECT_EQ(&items, &ZenkItems::Instance(*e));
    EXPECT_EQ(items.count(), 4u);
    // A count of exactly one after two `Instance` calls also shows that the second call did not
    // load the items again.
    EXPECT_EQ(e->log().count("ZENK STORE: Items loaded. Count: 4"), 1u);
    EXPECT_TRUE(e->log().contains("Duplicate item id 3"));
    EXPECT_EQ(ZenkPayments::Instance(*e).count(), 3u);
    EXPECT_TRUE(e->log().contains("ZENK STORE: Payments loaded. Count: 3"));

    // Keeps the order of the list, so the comparisons below check the order as well as the
    // members.
    auto ids = [](const std::vector<const ZenkItemData*>& list) {
        std::vector<int> out;
        for (const auto* i : list)
            out.push_back(i->itemID);
        return out;
    };
    // Catalogue order is the loader's order: by resource path.
    EXPECT_EQ(ids(items.GetItemsByCategory(CategoryMain::Knife)), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(ids(items.GetItemsByCategory(CategoryMain::Knife, CategorySub::Common)),
              (std::vector<int>{3, 4}));
    EXPECT_TRUE(items.GetItemsByCategory(CategoryMain::Particle, CategorySub::Heroes).empty());
    ASSERT_NE(items.GetItemByID(2), nullptr);
    EXPECT_EQ(items.GetItemByID(2)->categoryMain(), CategoryMain::Particle);
    // The duplicate names a Particle category, so Knife here proves that the first record under id
    // 3 was the one kept.
    EXPECT_EQ(items.GetItemByID(3)->categoryMain(), CategoryMain::Knife);
    EXPECT_EQ(items.GetItemByID(99), nullptr);
    EXPECT_TRUE(e->log().contains("No item with id 99"));
    EXPECT_NE(ZenkPayments::Instance(*e).GetPaymentData(PaymentType::Key), nullptr);
    // With no item to draw from, the random pick must give null and not index into an empty list.
    EXPECT_EQ(items.GetRandomItemByCategory(CategoryMain::Particle, CategorySub::Heroes, false), nullptr);
}

struct PaymentCase {
    const char* name;
    std::string itemKind; // "" : the item has no payment record
    int price;
    std::string categoryKind; // "" : the category has no payment record
    // True pays by the item's own record, false by its category's; the price comes from the item
    // either way.
    bool soldAloneBuy;
    int balance;
    bool succeeds;
    int balanceAfter;
    const char* logLine; // expected, or null
};

// Take "category coin, item price": the category says Coin, so coins are taken, but the amount is
// the item's 40, leaving 50 - 40 = 10. The Key cases pass at 999 and fail at 1000, and leave the
// coin balance alone both times.
TEST(ZenkPaymentCheck, ChoosesTheRecordByPurchaseKindAndAlwaysTakesTheItemsPrice) {
    const PaymentCase cases[] = {
        {"coin, exact balance", "Coin", 100, "Coin", true, 100, true, 0, nullptr},
        {"coin, one short", "Coin", 100, "Coin", true, 99, false, 99, nullptr},
        {"key 999", "Key", 999, "Coin", true, 50, true, 50, nullptr},
        {"key 1000", "Key", 1000, "Coin", true, 50, false, 50, nullptr},
        {"rewarded", "RewardedAd", 5000, "Coin", true, 0, true, 0, nullptr},
        {"item without payment", "", 10, "Coin", true, 500, false, 500,
         "ZENK STORE: No payment assigned to item 7"},
        {"category without payment", "Coin", 10, "", false, 500, false, 500,
         "ZENK STORE: No payment assigned to category: Knife, Heroes"},
        {"category coin, item price", "RewardedAd", 40, "Coin", false, 50, true, 10, nullptr},
        {"category key, item price 1000", "Coin", 1000, "Key", false, 5000, false, 5000, nullptr},
        {"category rewarded, item coin", "Coin", 400, "RewardedAd", false, 0, true, 0, nullptr},
    };
    for (const PaymentCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        // Fresh content and a fresh engine for each case keep ownership and coins from carrying
        // over to the next.
        TempContent c;
        c.payments();
        // The category's own required (999) must never be what is taken.
        c.category("KH", "Knife", "Heroes", pc.categoryKind, 999);
        c.item(7, "KH", pc.itemKind, pc.price);
        auto e = makeEngine(c.dir);
        UIManager::SetGolden(*e, pc.balance);
        const ZenkItemData* item = ZenkItems::Instance(*e).GetItemByID(7);
        ASSERT_NE(item, nullptr);
        std::vector<std::string> journal;
        journalEvents(*item, journal);
        item->AskToBuy(*e, pc.soldAloneBuy);
        // The whole journal is compared, so a purchase must raise one outcome after the ask, and
        // no equip event for this item.
        EXPECT_EQ(journal, (std::vector<std::string>{"ask", pc.succeeds ? "success" : "failed"}));
        EXPECT_EQ(ZenkPlayer::Instance(*e).IsOwned(7), pc.succeeds);
        EXPECT_EQ(UIManager::Golden(*e), pc.balanceAfter);
        if (pc.logLine) {
            EXPECT_EQ(e->log().count(pc.logLine), 1u);
        }
    }
}

TEST(ZenkPurchase, EquipAfterBuyEquipsBeforeSuccessAndKeepsOneEquippedItemPerMainCategory) {
    TempContent c;
    c.payments();
    c.category("KC", "Knife", "Common", "Coin", 1);
    c.category("PC", "Particle", "Common", "Coin", 1);
    // The last flag is equipAfterBuy, which only item 3 has off. RewardedAd lets the purchases go
    // through without setting a balance.
    c.item(1, "KC", "RewardedAd", 0, true, true);
    c.item(2, "PC", "RewardedAd", 0, true, true);
    c.item(3, "PC", "RewardedAd", 0, true, false);
    auto e = makeEngine(c.dir);
    ZenkItems& items = ZenkItems::Instance(*e);
    std::vector<std::string> journal;
    journalEvents(*items.GetItemByID(1), journal);
    items.GetItemByID(1)->TryToBuy(*e, true); // no ask event on this path
    EXPECT_EQ(journal, (std::vector<std::string>{"equip", "success"}));

    // Items 2 and 3 share the Particle category, so buying 3 must leave 2 equipped until 3 is
    // used.
    items.GetItemByID(2)->TryToBuy(*e, true);
    items.GetItemByID(3)->TryToBuy(*e, true);
    ZenkPlayer& player = ZenkPlayer::Instance(*e);
    EXPECT_TRUE(player.isEquipped(2));
    EXPECT_FALSE(player.isEquipped(3)); // owned without equipAfterBuy

    items.GetItemByID(3)->Use(*e);
    EXPECT_TRUE(player.isEquipped(3));
    EXPECT_FALSE(player.isEquipped(2));
    EXPECT_TRUE(player.isEquipped(1)); // the knife is another main category
    EXPECT_EQ(player.GetEquippedItem(CategoryMain::Particle)->itemID, 3);
    EXPECT_EQ(player.GetEquippedItem(CategoryMain::Knife)->itemID, 1);
    // The middle number follows the equipped state and the last one ownership: item 2 reads 2:0:1
    // because using item 3 unequipped it but left it owned.
    EXPECT_EQ(e->settings().getString(ZenkPlayer::kStoreKey), "1:1:1|2:0:1|3:1:1|");
}

// Runs over twenty seeds, since a single one could hit the unowned item by luck.
TEST(ZenkRandomItem, WithUnequipedOnlyFindsTheOneUnownedItemOrEndsOnAnOwnedOne) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        TempContent c;
        c.payments();
        c.category("KC", "Knife", "Common", "Coin", 1);
        for (int id = 1; id <= 5; ++id)
            c.item(id, "KC", "Coin", 1);
        auto e = makeEngine(c.dir, seed);
        ZenkPlayer& player = ZenkPlayer::Instance(*e);
        // Leaves item 3 as the only one of the five not owned.
        for (int id : {1, 2, 4, 5})
            player.OwnItem(id);
        const ZenkItemData* got =
            ZenkItems::Instance(*e).GetRandomItemByCategory(CategoryMain::Knife, CategorySub::Common, true);
        ASSERT_NE(got, nullptr);
        // Every index comes up before the draws stop, so the one unowned item is always found.
        EXPECT_EQ(got->itemID, 3);
        // With everything owned the draws still end, on an owned item.
        player.OwnItem(3);
        const ZenkItemData* owned =
            ZenkItems::Instance(*e).GetRandomItemByCategory(CategoryMain::Knife, CategorySub::Common, true);
        ASSERT_NE(owned, nullptr);
        EXPECT_TRUE(player.IsOwned(owned->itemID));
    }
}

} // namespace
