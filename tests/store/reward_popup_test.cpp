/*
 * Tests the reward popup, a grid of closed chests of which one holds an item and the rest hold
 * amounts. A showing lays out the chests, draws their contents into rewardList and sets the number
 * of tries; each press then either spends a try and opens the chest or is refused. The fixture
 * records both outcomes through the popup's events, so tests can compare them with rewardList.
 * Chest contents are random, so tests look up the item's position after each showing.
 */
#include "StoreScreenFixture.h"

#include <algorithm>
#include <set>

using namespace sb;
using namespace storetest;

namespace {

class RewardPopUp : public StoreScreenFixture {
protected:
    void startWithItems(bool showPopup = true, std::uint64_t seed = 1) {
        content.category("KC", "Knife", "Common", "Coin", 10);
        content.item(1, "KC", "Coin", 10, true, true);
        content.item(2, "KC", "Coin", 10, true, true);
        start(seed);
        // The first form of the showing leaves activation to its caller; chests only click when shown.
        if (showPopup) popup->gameObject().setActive(true);
        // Both events carry whether the chest holds the item, and then the item id or the amount.
        // They are kept in separate lists so that a refused press cannot pass for an opened one.
        popup->onSuccessfulChestOpen.addListener(
            [this](bool isItem, int value) { opened.emplace_back(isItem, value); });
        popup->onZeroTryLeftToChestOpen.addListener(
            [this](bool isItem, int value) { refused.emplace_back(isItem, value); });
    }
    Button& chest(int i) const {
        return *popup->holderList[static_cast<std::size_t>(i)]->gameObject().getComponent<Button>();
    }
    // Child 0 of a chest is the item group and child 1 the amount group. Each has its icon as its
    // own child 0, and the amount group has its text as child 1.
    GameObject& group(int i, int which) const {
        return chest(i).gameObject().transform().child(which).gameObject();
    }
    // The item's chest is the one holding the marker rewardConst in place of an amount. If there
    // is none, the result is the list's size, which is not a valid chest index.
    int itemChest() const {
        const auto it =
            std::find(popup->rewardList.begin(), popup->rewardList.end(), ZenkRewardPopUp::rewardConst);
        return static_cast<int>(it - popup->rewardList.begin());
    }
    // Needs a showing with at least two chests, since one of them holds the item.
    int someAmountChest() const { return itemChest() == 0 ? 1 : 0; }

    std::vector<std::pair<bool, int>> opened, refused;
};

TEST_F(RewardPopUp, ChestsFormTheGridAndHoldOneItemAndStepRoundedAmounts) {
    startWithItems();
    const float s = 130.f; // the template chest's size
    popup->ShowRewardedPopUp(1, 10, 1, PaymentType::Coin, 50, 200);
    ASSERT_EQ(popup->holderList.size(), 10u);
    // The template grows by a row: 4 rows of 3, the last holding one chest.
    EXPECT_EQ(popup->holderList[0]->anchoredPosition, glm::vec2(-s, 1.5f * s));
    // Index 9 is row 3, column 0. Three columns centre on x of -s, 0 and s, and four rows on y
    // from 1.5s down to -1.5s.
    EXPECT_EQ(popup->holderList[9]->anchoredPosition, glm::vec2(-s, -1.5f * s));
    popup->useVerticalLineIfNotFit = false;
    popup->ShowRewardedPopUp(1, 10, 1, PaymentType::Coin, 50, 200);
    EXPECT_EQ(popup->holderList.size(), 10u); // reused
    // With the option off, the grid widens to four columns and keeps three rows. Index 9 is then
    // row 2, column 1, and the columns start at -1.5s, which gives x = -0.5s and y = -s.
    EXPECT_EQ(popup->holderList[9]->anchoredPosition, glm::vec2(-0.5f * s, -s));
    popup->ShowRewardedPopUp(1, 9, 1, PaymentType::Coin, 50, 200);
    // Nine chests fit three by three, so the last one sits in the bottom right corner.
    EXPECT_EQ(popup->holderList[8]->anchoredPosition, glm::vec2(s, -s));

    std::multiset<int> seen;
    // Five showings of 30 chests give 145 amounts, enough for each possible step to have a fair
    // chance of appearing.
    for (int round = 0; round < 5; ++round) {
        popup->ShowRewardedPopUp(1, 30, 1, PaymentType::Coin, 50, 200);
        ASSERT_EQ(popup->rewardList.size(), 30u);
        EXPECT_EQ(std::count(popup->rewardList.begin(), popup->rewardList.end(), -1), 1);
        seen.insert(popup->rewardList.begin(), popup->rewardList.end());
    }
    // Drops the item markers, so that only amounts are left for the range check.
    seen.erase(-1);
    for (int v : seen)
        EXPECT_TRUE(v == 50 || v == 100 || v == 150 || v == 200 || v == 250) << v;
    EXPECT_GT(seen.count(250), 0u); // the step above the maximum can come out
    EXPECT_EQ(popup->rewardItemID, 1);
    EXPECT_EQ(popup->rewardItemIcon->sprite, "icon_1");
}

TEST_F(RewardPopUp, TriesAreSpentPerOpenedChestAndAnExtraTryOpensOneMore) {
    startWithItems();
    popup->ShowRewardedPopUp(2, 4, 2, PaymentType::Coin, 50, 200);
    const int item = itemChest();
    std::vector<int> amounts;
    for (int i = 0; i < 4; ++i) {
        // Collects chest indexes, not reward values; the values are read from rewardList where
        // they are needed.
        if (i != item) amounts.push_back(i);
    }
    chest(amounts[0]).click();
    chest(item).click();
    // The item chest costs a try like the others, so two presses use up both.
    EXPECT_EQ(ZenkRewardPopUp::playerTryLeft(*engine), 0);
    const int amount0 = popup->rewardList[static_cast<std::size_t>(amounts[0])];
    EXPECT_EQ(opened, (std::vector<std::pair<bool, int>>{{false, amount0}, {true, 2}}));
    EXPECT_FALSE(chest(amounts[0]).interactable);
    EXPECT_TRUE(group(amounts[0], 1).activeSelf());
    EXPECT_FALSE(group(amounts[0], 0).activeSelf());
    EXPECT_EQ(group(amounts[0], 1).transform().child(0).gameObject().getComponent<Image>()->sprite,
              "icon_Coin");
    EXPECT_EQ(group(amounts[0], 1).transform().child(1).gameObject().getComponent<Text>()->text,
              std::to_string(amount0));
    EXPECT_TRUE(ZenkPlayer::Instance(*engine).isEquipped(2)); // the item chest owns and equips
    EXPECT_TRUE(group(item, 0).activeSelf());
    EXPECT_EQ(group(item, 0).transform().child(0).gameObject().getComponent<Image>()->sprite, "icon_2");

    // No try left: nothing opens, the chest tells what it holds and stays pressable.
    chest(amounts[1]).click();
    const int amount1 = popup->rewardList[static_cast<std::size_t>(amounts[1])];
    // A refusal reports the amount without opening the chest, so the values here must match what
    // the chest would have paid.
    EXPECT_EQ(refused, (std::vector<std::pair<bool, int>>{{false, amount1}}));
    EXPECT_TRUE(chest(amounts[1]).interactable);
    EXPECT_FALSE(group(amounts[1], 1).activeSelf());

    // Once a try is added, the chest refused before opens with the same amount, since its content
    // was fixed when the popup was shown.
    ZenkRewardPopUp::AddExtraTry(*engine, 1);
    chest(amounts[1]).click();
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened.back(), std::make_pair(false, amount1));
    EXPECT_EQ(ZenkRewardPopUp::playerTryLeft(*engine), 0);
}

TEST_F(RewardPopUp, AnOwnedRewardItemIsNotAddedAgainButStillEquipped) {
    startWithItems();
    ZenkPlayer::Instance(*engine).OwnItem(1);
    popup->ShowRewardedPopUp(1, 3, 1, PaymentType::Key, 50, 100);
    chest(itemChest()).click();
    // One entry with amount 1 shows that the item was not added twice, while the event still
    // reports it as opened.
    ASSERT_EQ(ZenkPlayer::Instance(*engine).ownedItems().size(), 1u);
    EXPECT_EQ(ZenkPlayer::Instance(*engine).entry(1)->amount, 1);
    EXPECT_TRUE(ZenkPlayer::Instance(*engine).isEquipped(1));
    EXPECT_EQ(opened, (std::vector<std::pair<bool, int>>{{true, 1}}));
}

TEST_F(RewardPopUp, ASecondShowingStartsClosedWithOneHandlerPerChest) {
    startWithItems();
    popup->ShowRewardedPopUp(1, 3, 3, PaymentType::Coin, 50, 100);
    const int a = someAmountChest();
    chest(a).click();
    popup->ShowRewardedPopUp(1, 3, 2, PaymentType::Coin, 50, 100);
    EXPECT_TRUE(chest(a).interactable);
    EXPECT_FALSE(group(a, 1).activeSelf());
    // Chests are reused between showings, so the old handler has to be replaced. With two handlers
    // a single press would spend both tries and leave 0 instead of 1.
    EXPECT_EQ(chest(a).onClick.listenerCount(), 1u);
    // The chest is looked up again because the second showing redraws the contents, and the item
    // may now be in chest a.
    chest(someAmountChest()).click();
    EXPECT_EQ(ZenkRewardPopUp::playerTryLeft(*engine), 1); // one press, one try
}

TEST_F(RewardPopUp, TheStoreOpensItForAnUnownedItemOfThePair) {
    startWithItems(false);
    // Owning item 1 leaves 2 as the one candidate, which makes the store's choice predictable.
    ZenkPlayer::Instance(*engine).OwnItem(1);
    EXPECT_FALSE(popup->gameObject().activeSelf());
    store->ShowRewardedPopUp(CategoryMain::Knife, CategorySub::Common, 4, 1, PaymentType::Coin, 50, 100);
    // Unlike the direct call on the popup, the store's version also activates it.
    EXPECT_TRUE(popup->gameObject().activeSelf());
    EXPECT_EQ(popup->rewardItemID, 2);
    EXPECT_EQ(popup->holderList.size(), 4u);
}

TEST_F(RewardPopUp, InvalidCountsOrStepShowNothing) {
    startWithItems(false);
    store->ShowRewardedPopUp(CategoryMain::Knife, CategorySub::Common, 0, 1, PaymentType::Coin, 50, 100);
    EXPECT_TRUE(engine->log().contains("ZENK STORE: Reward popup needs at least one chest, got 0."));
    // The bad count must be rejected before the store activates the popup, or an empty one would
    // appear.
    EXPECT_FALSE(popup->gameObject().activeSelf());
    // Amounts are built in steps of this value, so zero is refused before any chest is filled and
    // rewardList stays empty.
    popup->alternativeRewardStep = 0;
    popup->ShowRewardedPopUp(1, 4, 1, PaymentType::Coin, 50, 100);
    EXPECT_TRUE(engine->log().contains("ZENK STORE: Reward popup has an alternativeRewardStep of 0."));
    EXPECT_TRUE(popup->rewardList.empty());
    // Allows for a single chest in the list, but not for the four that were asked for.
    EXPECT_LE(popup->holderList.size(), 1u);
}

} // namespace
