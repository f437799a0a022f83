/*
 * Exercises the player's inventory and its stored text form. The fixture writes a small content
 * set and starts an engine over it, optionally with stored text already in its settings. The first
 * call to ZenkPlayer::Instance reads that text, so stored data and load-time listeners must be in
 * place before it. After that, the tests change the inventory through the player or an item and
 * compare the entries in memory with the text in the settings.
 */
#include "StoreTestSupport.h"
#include "store/ZenkItems.h"
#include "store/ZenkPlayer.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace storetest;

namespace {

// Ids 2, 3, 4, 5 and 7 are knives and 9 is a particle, so tests can equip two items of one
// category or use a second one. Every test calls start first, since the constructor only writes
// content and leaves the engine null.
class ZenkInventory : public ::testing::Test {
protected:
    ZenkInventory() {
        content.payments();
        content.category("KC", "Knife", "Common", "Coin", 1);
        content.category("PC", "Particle", "Common", "Coin", 1);
        for (int id : {2, 3, 4, 5, 7})
            content.item(id, "KC", "Coin", 1);
        content.item(9, "PC", "Coin", 1);
    }
    // A fresh engine whose stored settings hold `stored` (nothing when null).
    void start(const char* stored) {
        // Destroys the old engine before the next one is built. The assignment alone would
        // construct the new engine over the same content directory while the old one was still
        // alive.
        engine.reset();
        engine = makeEngine(content.dir);
        if (stored) engine->settings().setString(ZenkPlayer::kStoreKey, stored);
    }
    std::string storedText() const { return engine->settings().getString(ZenkPlayer::kStoreKey); }

    TempContent content;
    std::unique_ptr<Engine> engine;
};

TEST_F(ZenkInventory, FirstStartIsEmptyAndLogsItsInitialisationOnce) {
    start(nullptr);
    EXPECT_FALSE(ZenkPlayer::IsInitialized(*engine));
    ZenkPlayer& p = ZenkPlayer::Instance(*engine);
    EXPECT_TRUE(ZenkPlayer::IsInitialized(*engine));
    // A second call must return the same object, and the count below shows that it does not
    // initialise again.
    EXPECT_EQ(&p, &ZenkPlayer::Instance(*engine));
    EXPECT_TRUE(p.ownedItems().empty());
    EXPECT_EQ(p.GetEquippedItem(CategoryMain::Knife), nullptr);
    EXPECT_EQ(engine->log().count("ZENK STORE: Player initialized."), 1u);
    EXPECT_FALSE(engine->settings().hasKey(ZenkPlayer::kStoreKey));
}

TEST_F(ZenkInventory, StoredFormKeepsOwningOrderAndReadsBackTheSame) {
    start(nullptr);
    ZenkPlayer& p = ZenkPlayer::Instance(*engine);
    p.OwnItem(4);
    p.OwnItem(2);
    // Equipping goes through the item here, and the result still reaches the stored text as the
    // middle field of 4:1:1.
    ZenkItems::Instance(*engine).GetItemByID(4)->Use(*engine);
    p.OwnItem(9);
    p.ConsumeItem(9);
    // Each piece is id:equipped:amount closed by a bar, in the order the items were first owned.
    // Item 9 was consumed down to amount 0 and keeps its entry.
    EXPECT_EQ(storedText(), "4:1:1|2:0:1|9:0:0|");

    const std::string saved = storedText();
    start(saved.c_str());
    const auto entries = ZenkPlayer::Instance(*engine).ownedItems();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].itemID, 4);
    EXPECT_TRUE(entries[0].isEquipped);
    EXPECT_EQ(entries[1].itemID, 2);
    EXPECT_EQ(entries[2].amount, 0);
    EXPECT_EQ(ZenkPlayer::format(entries), saved);
}

struct LoadCase {
    const char* stored;
    std::vector<std::pair<int, bool>> entries; // id, equipped
    bool errorLine;
};

TEST_F(ZenkInventory, LoadingStopsAtTheFirstShortOrNonNumericPieceAndKeepsWhatCameBefore) {
    // Fields past the third are ignored, as in 7:0:1:9, and the closing bar may be missing at the
    // end. A space inside a number, or a number too large for an int such as 99999999999, counts
    // as non-numeric and ends the load like a letter does.
    const LoadCase cases[] = {
        {"5:1:1|", {{5, true}}, false},
        {"5:2:1|", {{5, false}}, false}, // only 1 means equipped
        {"5:1|7:0:1|", {}, false},       // the first piece has two fields
        {"3:0:1|7:0:1:9|", {{3, false}, {7, false}}, false},
        {"3:0:1", {{3, false}}, false},
        {"3:1:1|x:0:1|7:0:1|", {{3, true}}, true},
        {"3:0:1|7:0:abc|", {{3, false}}, true},
        {"3:0:1|7: 0:1|", {{3, false}}, true},
        {"3:0:1|99999999999:0:1|", {{3, false}}, true},
        {"3:0:1|3:1:1|", {{3, false}}, false}, // a repeated id keeps its first entry
        {"", {}, false},
    };
    for (const LoadCase& lc : cases) {
        SCOPED_TRACE(lc.stored);
        start(lc.stored);
        const auto entries = ZenkPlayer::Instance(*engine).ownedItems();
        ASSERT_EQ(entries.size(), lc.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].itemID, lc.entries[i].first);
            EXPECT_EQ(entries[i].isEquipped, lc.entries[i].second);
        }
        // The two ways to stop differ: a non-numeric piece logs this message, while a piece with
        // too few fields, such as 5:1, ends the load silently.
        EXPECT_EQ(engine->log().contains("is not three decimal numbers"), lc.errorLine);
        // Loading writes nothing back.
        EXPECT_EQ(storedText(), lc.stored);
    }
}

TEST_F(ZenkInventory, LoadTimeEquipsOnlyRaiseTheItemsEventBeforeTheInventoryExists) {
    start("5:1:1|7:1:1|");
    std::vector<std::string> seen;
    for (int id : {5, 7}) {
        // The listeners go on the items before the player is first requested, because creating the
        // player is what raises these events. The suffix records whether the player counted as
        // initialised at that moment.
        ZenkItems::Instance(*engine).GetItemByID(id)->onEquip.addListener([&seen, id, this] {
            seen.push_back(std::to_string(id) +
                           (ZenkPlayer::IsInitialized(*engine) ? " late" : " during load") +
                           (engine->log().contains("Player initialized.") ? " after init" : ""));
        });
    }
    ZenkPlayer& p = ZenkPlayer::Instance(*engine);
    EXPECT_EQ(seen, (std::vector<std::string>{"5 during load", "7 during load"}));
    // Both stay equipped: the one-per-category rule is the item's, and loading bypasses it.
    EXPECT_TRUE(p.isEquipped(5));
    EXPECT_TRUE(p.isEquipped(7));
    // With two knives equipped, the lookup returns the first in owning order, here 5 before 7.
    EXPECT_EQ(p.GetEquippedItem(CategoryMain::Knife)->itemID, 5);
    EXPECT_EQ(storedText(), "5:1:1|7:1:1|");
}

TEST_F(ZenkInventory, OperationsSaveOnlyWhenTheyFindTheirEntry) {
    start(nullptr);
    ZenkPlayer& p = ZenkPlayer::Instance(*engine);
    p.OwnItem(3);
    EXPECT_EQ(storedText(), "3:0:1|");
    // A marker shows whether an operation wrote storage.
    auto unchanged = [&](auto op) {
        // Overwrites only the stored text; the entries in memory stay as they were. Any save
        // replaces the marker, and it is planted again for each operation, so the checks below do
        // not affect one another.
        engine->settings().setString(ZenkPlayer::kStoreKey, "marker");
        op();
        return storedText() == "marker";
    };
    EXPECT_TRUE(unchanged([&] { p.OwnItem(3); }));
    EXPECT_EQ(p.entry(3)->amount, 1);
    EXPECT_TRUE(unchanged([&] { p.EquipItem(4); }));
    EXPECT_TRUE(unchanged([&] { p.UnequipItem(4); }));
    EXPECT_TRUE(unchanged([&] { p.UnequipItem(CategoryMain::Knife); }));
    EXPECT_FALSE(unchanged([&] { p.UnequipItem(3); })); // found: saves even when already clear
    EXPECT_FALSE(unchanged([&] { p.ConsumeItem(3); }));
    EXPECT_EQ(p.entry(3)->amount, 0);
    // The previous call took the amount from 1 to 0. Consuming at 0 neither saves nor goes
    // negative.
    EXPECT_TRUE(unchanged([&] { p.ConsumeItem(3); }));
    EXPECT_EQ(p.entry(3)->amount, 0);
    // Ownership depends on having an entry, not on its amount, so a used-up item is still owned.
    EXPECT_TRUE(p.IsOwned(3));
}

} // namespace
