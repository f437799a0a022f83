/*
 * Fills a grid of chests with hidden rewards, then opens them one press at a time against a shared
 * count of tries. A showing checks its arguments, sets the tries, makes missing chest holders, and
 * has FillChests lay out the grid and draw the rewards. The index of a chest ties its holder, its
 * entry in rewardList and its click handler together. RewardChestClick reads the entry, reveals
 * the matching child group and raises an event; it adds the item to the inventory itself but only
 * reports amounts.
 */
#include "store/ZenkRewardPopUp.h"

#include "platform/context/EngineContext.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/Text.h"
#include "platform/util/Random.h"
#include "store/StoreGrid.h"
#include "store/ZenkItems.h"
#include "store/ZenkStoreLog.h"

namespace sb {

namespace {
// Kept per engine rather than per popup, so setting the tries for one popup replaces the count for
// the others.
struct RewardTries {
    int playerTryLeft = 0;
};

// Accepts null and a missing child, so lookups can be chained through a chest whose layout is
// incomplete.
GameObject* childOf(GameObject* go, std::size_t i) {
    if (!go || i >= go->transform().childCount()) return nullptr;
    return &go->transform().child(i).gameObject();
}
} // namespace

int ZenkRewardPopUp::playerTryLeft(EngineContext& engine) {
    return engine.classState<RewardTries>().playerTryLeft;
}

void ZenkRewardPopUp::setPlayerTryLeft(EngineContext& engine, int tries) {
    engine.classState<RewardTries>().playerTryLeft = tries;
}

void ZenkRewardPopUp::AddExtraTry(EngineContext& engine, int extraCount) {
    engine.classState<RewardTries>().playerTryLeft += extraCount;
}

void ZenkRewardPopUp::onStart() {
    Init();
}

void ZenkRewardPopUp::Init() {
    // Both onStart and ShowRewardedPopUp call this, in either order. Without the guard, an onStart
    // after the first showing would clear the list and lose the copied holders.
    if (initialized) return;
    holderList.clear();
    holderList.push_back(chestHolder);
    initialized = true;
}

bool ZenkRewardPopUp::argumentsValid(int totalChestCount) const {
    if (totalChestCount < 1) {
        storeError(engine().log(),
                   "Reward popup needs at least one chest, got " + std::to_string(totalChestCount) + ".");
        return false;
    }
    // FillChests divides by the step, so zero has to be refused before any state changes.
    if (alternativeRewardStep == 0) {
        storeError(engine().log(), "Reward popup has an alternativeRewardStep of 0.");
        return false;
    }
    if (!chestHolder) {
        storeError(engine().log(), "Reward popup has no chestHolder.");
        return false;
    }
    return true;
}

void ZenkRewardPopUp::ShowRewardedPopUp(CategoryMain categoryMain, CategorySub categorySub,
                                        int totalChestCount, int unlockTryCount,
                                        PaymentType alternativeReward, int minAltReward, int maxAltReward) {
    // Checked here as well as in the overload below, so that bad arguments neither draw an item
    // nor activate the popup.
    if (!argumentsValid(totalChestCount)) return;
    const ZenkItemData* item =
        ZenkItems::Instance(engine()).GetRandomItemByCategory(categoryMain, categorySub, true);
    if (!item) return;
    gameObject().setActive(true);
    ShowRewardedPopUp(item->itemID, totalChestCount, unlockTryCount, alternativeReward, minAltReward,
                      maxAltReward);
}

void ZenkRewardPopUp::ShowRewardedPopUp(int itemID, int totalChestCount, int unlockTryCount,
                                        PaymentType alternativeReward, int minAltReward, int maxAltReward) {
    if (!argumentsValid(totalChestCount)) return;
    Init();
    // Replaces the count instead of adding to it, so tries left from an earlier showing are
    // dropped.
    setPlayerTryLeft(engine(), unlockTryCount);
    alternativeRewardType = alternativeReward;
    SetRewardItem(itemID);
    const int have = static_cast<int>(holderList.size());
    // Holders are kept between showings and only the shortfall is made: with 4 present and 9
    // wanted, 5 are copied.
    if (have < totalChestCount) CreateNewHolders(totalChestCount - have);
    FillChests(totalChestCount, minAltReward, maxAltReward);
}

void ZenkRewardPopUp::SetRewardItem(int itemID) {
    rewardItemID = itemID;
    const ZenkItemData* item = ZenkItems::Instance(engine()).GetItemByID(itemID);
    // An unknown id leaves the previous icon in place, though rewardItemID already holds the new
    // id.
    if (Image* icon = rewardItemIcon.get(); icon && item) icon->sprite = item->itemIcon;
}

void ZenkRewardPopUp::CreateNewHolders(int createCount) {
    RectTransform* tmpl = chestHolder.get();
    if (!tmpl) return;
    World& world = engine().world();
    for (int i = 0; i < createCount; ++i) {
        // The template is the designer's own chest, which may have been opened in an earlier
        // showing; FillChests resets the copies along with it.
        GameObject& copy = world.instantiateCopy(tmpl->gameObject(), tmpl->transform().parent());
        holderList.emplace_back(copy.getComponent<RectTransform>());
    }
}

void ZenkRewardPopUp::FillChests(int totalChestCount, int minAltReward, int maxAltReward) {
    const int n = totalChestCount;
    const StoreGrid grid = StoreGrid::forCount(n, useVerticalLineIfNotFit);
    const glm::vec2 cell = chestHolder ? chestHolder->rectSize() : glm::vec2(0.f);
    // The length of this list is also the range of chest indices that RewardChestClick accepts.
    rewardList.assign(static_cast<std::size_t>(n), 0);
    Random& rnd = engine().random();
    const int step = alternativeRewardStep;
    for (int i = 0; i < n; ++i) {
        RectTransform* chest = holderList[static_cast<std::size_t>(i)].get();
        const int v = rnd.range(minAltReward, maxAltReward + step + 1);
        // Integer division cuts the draw down to a multiple of the step: with a step of 50, a draw
        // of 137 gives 2 and then 100.
        rewardList[static_cast<std::size_t>(i)] = v / step * step;
        if (!chest) continue;
        chest->anchoredPosition = grid.cellPosition(i, cell);
        // A new showing starts from closed chests with one handler each: otherwise a press
        // would be handled once per showing and spend several tries.
        GameObject& go = chest->gameObject();
        if (GameObject* itemGroup = childOf(&go, 0)) itemGroup->setActive(false);
        if (GameObject* amountGroup = childOf(&go, 1)) amountGroup->setActive(false);
        if (Button* button = go.getComponent<Button>()) {
            button->interactable = true;
            button->onClick.removeAllListeners();
            CompRef<ZenkRewardPopUp> self(this);
            CompRef<Button> btn(button);
            // The handler holds component references and resolves them at the press, so it does
            // nothing once the popup or the button is gone. The index is captured by value because
            // it identifies the reward.
            button->onClick.addListener([self, btn, i] {
                ZenkRewardPopUp* popup = self.get();
                Button* b = btn.get();
                if (popup && b) popup->RewardChestClick(i, *b);
            });
        }
    }
    // One slot is overwritten after the loop, which makes exactly one item chest; done earlier,
    // the loop would replace the mark with an amount. With the default step, amounts are multiples
    // of 50 and cannot equal the mark of -1.
    rewardList[static_cast<std::size_t>(rnd.range(0, n))] = rewardConst;
}

void ZenkRewardPopUp::RewardChestClick(int id, Button& self) {
    if (id < 0 || id >= static_cast<int>(rewardList.size())) return;
    const int reward = rewardList[static_cast<std::size_t>(id)];
    const bool isItem = reward == rewardConst;
    // Without a try the chest stays closed and pressable, so it can be pressed again once tries
    // are added. The event still tells what is inside.
    if (playerTryLeft(engine()) <= 0) {
        onZeroTryLeftToChestOpen.invoke(engine(), isItem, isItem ? rewardItemID : reward);
        return;
    }
    // The button is disabled and the try is spent before any event goes out, so listeners see the
    // new count and this chest cannot be opened twice.
    self.interactable = false;
    AddExtraTry(engine(), -1);
    GameObject& chest = self.gameObject();
    if (!isItem) {
        if (GameObject* group = childOf(&chest, 1)) {
            group->setActive(true);
            if (GameObject* iconGo = childOf(group, 0)) {
                const ZenkPaymentData* payment =
                    ZenkPayments::Instance(engine()).GetPaymentData(alternativeRewardType);
                if (auto* icon = iconGo->getComponent<Image>(); icon && payment)
                    icon->sprite = payment->paymentIcon;
            }
            if (GameObject* textGo = childOf(group, 1)) {
                if (auto* text = textGo->getComponent<Text>()) text->text = std::to_string(reward);
            }
        }
        onSuccessfulChestOpen.invoke(engine(), false, reward);
        return;
    }
    const ZenkItemData* item = ZenkItems::Instance(engine()).GetItemByID(rewardItemID);
    // The item is handed over before the event is raised. If its record is missing, the chest
    // still opens and the id is still reported, but nothing is added and the icon is left alone.
    if (item) item->OwnItem(engine());
    if (GameObject* group = childOf(&chest, 0)) {
        group->setActive(true);
        if (GameObject* iconGo = childOf(group, 0)) {
            if (auto* icon = iconGo->getComponent<Image>(); icon && item) icon->sprite = item->itemIcon;
        }
    }
    onSuccessfulChestOpen.invoke(engine(), true, rewardItemID);
}

} // namespace sb
