#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/BindableEvent.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "store/ZenkEnums.h"

#include <vector>

namespace sb {

// Raised as (true, item id) for the item chest and (false, amount) for any other chest.
using RewardEvent = BindableEvent<bool, int>;

// A grid of closed chests: one holds a catalogue item, every other one an amount of one
// payment kind. Each press with a try left opens a chest and spends the try; the tries are
// one counter for every popup. What an amount is worth is up to the listeners of the events.
//
// A chest is a button whose child 0 (item group) holds the item image as its child 0, and
// whose child 1 (amount group) holds the payment icon image and the amount text.
class ZenkRewardPopUp : public Component {
public:
    static constexpr int rewardConst = -1; // marks the item chest in rewardList

    CompRef<Image> rewardItemIcon;
    CompRef<RectTransform> container;
    CompRef<RectTransform> chestHolder;
    bool useVerticalLineIfNotFit = false;
    int alternativeRewardStep = 50;
    RewardEvent onSuccessfulChestOpen;
    RewardEvent onZeroTryLeftToChestOpen;
    std::vector<CompRef<RectTransform>> holderList;
    std::vector<int> rewardList;
    PaymentType alternativeRewardType = PaymentType::Coin;
    int rewardItemID = 0;
    bool initialized = false;

    static int playerTryLeft(EngineContext& engine);
    static void setPlayerTryLeft(EngineContext& engine, int tries);
    static void AddExtraTry(EngineContext& engine, int extraCount);
    // AddExtraTry for a binding in data (a rewarded advertisement's reward, say).
    void AddExtraTryBound(int extraCount) { AddExtraTry(engine(), extraCount); }

    void onStart() override;

    void ShowRewardedPopUp(int rewardItemID, int totalChestCount, int unlockTryCount,
                           PaymentType alternativeReward, int minAltReward, int maxAltReward);
    // Activates the popup and offers an item of the pair, an unowned one when one is drawn.
    void ShowRewardedPopUp(CategoryMain categoryMain, CategorySub categorySub, int totalChestCount,
                           int unlockTryCount, PaymentType alternativeReward, int minAltReward,
                           int maxAltReward);
    void RewardChestClick(int id, Button& self);

private:
    void Init();
    bool argumentsValid(int totalChestCount) const;
    void SetRewardItem(int itemID);
    void CreateNewHolders(int createCount);
    void FillChests(int totalChestCount, int minAltReward, int maxAltReward);
};

} // namespace sb
