/*
 * Drives the store's random buy, in which a highlight hops over unowned tiles of one panel and the
 * last tile it lands on is bought. Each test sets up ten knives, opens the store, starts the buy
 * by button or direct call and runs frames until randomSelectionWorking clears. The highlight is
 * observed from outside through the tile colour, and the outcome through ownership, coins and
 * purchase events. Edge cases cover too few coins, nothing left to buy, repeated presses, items
 * gained midway and the store closing.
 */
#include "StoreScreenFixture.h"
#include "hud/UIManager.h"

using namespace sb;
using namespace storetest;

namespace {

class RandomBuy : public StoreScreenFixture {
protected:
    // Ten items in Knife/Common; the category pays with `kind`, every item costs `price`.
    void startWithTen(const std::string& kind, int price, std::uint64_t seed = 1) {
        content.category("KC", "Knife", "Common", kind, 1);
        for (int id = 1; id <= 10; ++id)
            content.item(id, "KC", "Coin", price, id % 2 == 0);
        // The records above must be written before the start that loads them. Tests that loop over
        // seeds come through here repeatedly, so the same ids are written again each time.
        start(seed);
        // The store pauses the game while it is open; the random buy must still run.
        engine->time().timeScale = 0.f;
    }
    void show() { store->ShowStoreUI(CategoryMain::Knife); }

    // The darkened holder's item id, or 0.
    int darkened() const {
        for (const auto& h : store->panel(CategoryMain::Knife, CategorySub::Common)->itemHolderList) {
            // Opaque black marks the highlighted tile, compared exactly. The tile's object name is
            // its item id, so it converts straight to the return value.
            if (h->gameObject().getComponent<Image>()->color == Color{0, 0, 0, 1})
                return std::stoi(h->gameObject().name());
        }
        return 0;
    }
    // Presses the panel's random-buy button and follows the highlight until the buy ends.
    std::vector<int> pressAndWatch() {
        Button* buy = store->panel(CategoryMain::Knife, CategorySub::Common)->buyButton.get();
        buy->click();
        std::vector<int> hops;
        auto look = [&] {
            const int d = darkened();
            // Keeps one entry per landing: a tile that stays dark over several frames is recorded
            // once, and frames without a highlight are skipped. Seeing 7, 7, none, 3 gives 7, 3.
            if (d != 0 && (hops.empty() || hops.back() != d)) hops.push_back(d);
        };
        // The first tile is already dark when the click returns, so it is read before any frame
        // runs.
        look();
        // The frame limit turns a buy that never finishes into a failed expectation below instead
        // of a hang.
        for (int frame = 0; frame < 1000 && store->randomSelectionWorking; ++frame) {
            engine->runFrames(1);
            look();
        }
        EXPECT_FALSE(store->randomSelectionWorking);
        // The highlight must be gone once the buy ends, whether it succeeded or failed.
        EXPECT_EQ(darkened(), 0);
        return hops;
    }
    std::vector<int> unowned() const {
        std::vector<int> out;
        for (int id = 1; id <= 10; ++id) {
            if (!ZenkPlayer::Instance(*engine).IsOwned(id)) out.push_back(id);
        }
        return out;
    }
};

TEST_F(RandomBuy, OneUnownedItemTakesOneHopAndIsBought) {
    startWithTen("RewardedAd", 0);
    for (int id = 1; id <= 10; ++id) {
        if (id != 6) ZenkPlayer::Instance(*engine).OwnItem(id);
    }
    show();
    EXPECT_EQ(pressAndWatch(), std::vector<int>{6});
    EXPECT_TRUE(ZenkPlayer::Instance(*engine).IsOwned(6));
    EXPECT_EQ(store->panel(CategoryMain::Knife, CategorySub::Common)->ownedItemCount, 10); // refilled
}

TEST_F(RandomBuy, TwoUnownedItemsTakeTwoHopsAndTheSecondIsBought) {
    // Different seeds may land on 3 or 8 first, so the checks compare the hops with each other and
    // not with fixed ids.
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        startWithTen("RewardedAd", 0, seed);
        for (int id = 1; id <= 10; ++id) {
            if (id != 3 && id != 8) ZenkPlayer::Instance(*engine).OwnItem(id);
        }
        show();
        const auto hops = pressAndWatch();
        ASSERT_EQ(hops.size(), 2u);
        EXPECT_NE(hops[0], hops[1]);
        EXPECT_TRUE(ZenkPlayer::Instance(*engine).IsOwned(hops[1]));
        EXPECT_FALSE(ZenkPlayer::Instance(*engine).IsOwned(hops[0]));
    }
}

TEST_F(RandomBuy, HopCountsFollowTheUnownedItemsAndTheCap) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        for (int cap : {4, 10}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " cap " + std::to_string(cap));
            startWithTen("RewardedAd", 0, seed);
            // The number of hops is the smaller of the draw and this cap. A draw of 7 gives 4 hops
            // with cap 4 and 7 hops with cap 10.
            store->maxRandomBuyJump = cap;
            show();
            const auto hops = pressAndWatch();
            // Ten unowned: the draw is 5..10, so the default cap of 4 always wins.
            if (cap == 4) {
                EXPECT_EQ(hops.size(), 4u);
            } else {
                EXPECT_GE(hops.size(), 5u);
                EXPECT_LE(hops.size(), 10u);
            }
            // Two neighbouring hops must differ, though a tile may come up again later in the same
            // run.
            for (std::size_t i = 1; i < hops.size(); ++i)
                EXPECT_NE(hops[i], hops[i - 1]);
            EXPECT_EQ(unowned().size(), 9u);
            EXPECT_TRUE(ZenkPlayer::Instance(*engine).IsOwned(hops.back()));
        }
    }
}

TEST_F(RandomBuy, TooFewCoinsFailsThePurchaseAfterTheHopsAndRefills) {
    startWithTen("Coin", 500);
    // 100 coins against a price of 500, so the purchase must be refused whichever item is drawn.
    UIManager::SetGolden(*engine, 100);
    show();
    std::vector<int> failed;
    for (int id = 1; id <= 10; ++id)
        ZenkItems::Instance(*engine).GetItemByID(id)->onFailedBuy.addListener(
            [&failed, id] { failed.push_back(id); });
    const auto hops = pressAndWatch();
    // The shortage does not shorten the draw: all four hops run, and then only the last tile's
    // item reports the failure.
    EXPECT_EQ(hops.size(), 4u);
    EXPECT_EQ(failed, std::vector<int>{hops.back()});
    EXPECT_EQ(unowned().size(), 10u);
    EXPECT_EQ(UIManager::Golden(*engine), 100);
}

TEST_F(RandomBuy, EverythingOwnedStartsNothing) {
    startWithTen("RewardedAd", 0);
    for (int id = 1; id <= 10; ++id)
        ZenkPlayer::Instance(*engine).OwnItem(id);
    show();
    store->BuyRandomClick(CategoryMain::Knife, CategorySub::Common);
    EXPECT_FALSE(store->randomSelectionWorking);
    // No frame has run since the click, so this shows that no scheduled work was started at all,
    // not that it finished quickly.
    EXPECT_EQ(engine->scheduler().activeCount(), 0u);
    EXPECT_EQ(darkened(), 0);
}

TEST_F(RandomBuy, ASecondPressWhileOneRunsBuysNothingMore) {
    startWithTen("RewardedAd", 0);
    show();
    // The second call comes before any frame and the third after one frame, covering both moments.
    // Ten unowned items falling to nine means a single purchase.
    store->BuyRandomClick(CategoryMain::Knife, CategorySub::Common);
    store->BuyRandomClick(CategoryMain::Knife, CategorySub::Common);
    engine->runFrames(1);
    store->BuyRandomClick(CategoryMain::Knife, CategorySub::Common);
    for (int frame = 0; frame < 1000 && store->randomSelectionWorking; ++frame)
        engine->runFrames(1);
    EXPECT_EQ(unowned().size(), 9u);
}

TEST_F(RandomBuy, ItemsOwnedDuringTheHopsEndTheDrawWithoutBuying) {
    startWithTen("RewardedAd", 0);
    for (int id = 1; id <= 10; ++id) {
        if (id != 3 && id != 8) ZenkPlayer::Instance(*engine).OwnItem(id);
    }
    show();
    int bought = 0;
    for (int id : {3, 8})
        ZenkItems::Instance(*engine).GetItemByID(id)->onSuccessfulBuy.addListener([&bought] { ++bought; });
    // With two unowned items the draw takes two hops, and the first is already showing when this
    // returns.
    store->BuyRandomClick(CategoryMain::Knife, CategorySub::Common);
    // A chest reward, say, owns both while the first hop is shown: the second hop has nowhere
    // to land.
    ZenkPlayer::Instance(*engine).OwnItem(3);
    ZenkPlayer::Instance(*engine).OwnItem(8);
    for (int frame = 0; frame < 100 && store->randomSelectionWorking; ++frame)
        engine->runFrames(1);
    EXPECT_FALSE(store->randomSelectionWorking);
    // Owning an item directly does not raise onSuccessfulBuy, so a count above zero could only
    // come from the draw buying something.
    EXPECT_EQ(bought, 0);
    EXPECT_EQ(darkened(), 0);
    EXPECT_EQ(store->panel(CategoryMain::Knife, CategorySub::Common)->ownedItemCount, 10); // refilled
}

TEST_F(RandomBuy, ClosingTheStoreMidBuyLeavesItUsable) {
    startWithTen("RewardedAd", 0);
    show();
    store->BuyRandomClick(CategoryMain::Knife, CategorySub::Common);
    ASSERT_NE(darkened(), 0);
    // Deactivating the root must clear the working flag at once, with no frame in between.
    // Otherwise the flag would still be set when the store is opened again.
    root->setActive(false);
    EXPECT_FALSE(store->randomSelectionWorking);
    root->setActive(true);
    EXPECT_EQ(darkened(), 0);
    // A complete second run shows that the interrupted one left nothing behind that blocks a new
    // press.
    EXPECT_EQ(pressAndWatch().size(), 4u);
}

} // namespace
