#include "store/ZenkItemData.h"

#include "hud/UIManager.h"
#include "platform/engine/Engine.h"
#include "store/ZenkPlayer.h"
#include "store/ZenkStoreLog.h"

namespace sb {

CategoryMain ZenkItemData::categoryMain() const {
    return categoryData ? categoryData->categoryMain : CategoryMain::Knife;
}

CategorySub ZenkItemData::categorySub() const {
    return categoryData ? categoryData->categorySub : CategorySub::Common;
}

void ZenkItemData::Use() const {
    Equip();
}

void ZenkItemData::Equip() const {
    // While the inventory is still loading it is the one equipping its stored entries, so
    // only the event is raised then.
    if (ZenkPlayer::IsInitialized()) {
        // One commit: a crash never leaves the category with nothing equipped.
        StoredSettings::Batch batch(Engine::current().settings());
        ZenkPlayer& player = ZenkPlayer::Instance();
        player.UnequipItem(categoryMain());
        player.EquipItem(itemID);
    }
    onEquip.invoke();
}

void ZenkItemData::AskToBuy(bool soldAloneBuy) const {
    onAskToBuy.invoke();
    TryToBuy(soldAloneBuy);
}

void ZenkItemData::TryToBuy(bool soldAloneBuy) const {
    // The coins paid, the item owned and equipped reach the store in one commit: a crash keeps
    // all of them or none.
    StoredSettings::Batch batch(Engine::current().settings());
    if (PaymentCheck(soldAloneBuy)) {
        SuccessfulBuy();
    } else {
        FailedBuy();
    }
}

bool ZenkItemData::PaymentCheck(bool soldAloneBuy) const {
    const ZenkPaymentData* record = nullptr;
    if (soldAloneBuy) {
        record = payment.paymentData.get();
        if (!record) {
            storeInfo("No payment assigned to item " + std::to_string(itemID));
            return false;
        }
    } else {
        record = categoryData ? categoryData->payment.paymentData.get() : nullptr;
        if (!record) {
            storeInfo("No payment assigned to category: " + enumName(categoryMain()) + ", " +
                      enumName(categorySub()));
            return false;
        }
    }
    // Whichever kind pays, the amount is the item's own price.
    const int amount = payment.required;
    switch (record->paymentType) {
    case PaymentType::Coin: {
        const int balance = UIManager::Golden();
        if (balance < amount) return false;
        UIManager::SetGolden(balance - amount);
        return true;
    }
    case PaymentType::Key:
        // There is no key balance: prices from 1000 keys on stand for "not obtainable".
        return amount < 1000;
    case PaymentType::RewardedAd:
    default:
        return true;
    }
}

void ZenkItemData::SuccessfulBuy() const {
    OwnItem();
    onSuccessfulBuy.invoke();
}

void ZenkItemData::FailedBuy() const {
    onFailedBuy.invoke();
}

void ZenkItemData::OwnItem() const {
    StoredSettings::Batch batch(Engine::current().settings());
    ZenkPlayer::Instance().OwnItem(itemID);
    if (equipAfterBuy) Equip();
}

} // namespace sb
