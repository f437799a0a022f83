#include "store/ZenkItemData.h"

#include "hud/UIManager.h"
#include "platform/context/EngineContext.h"
#include "platform/storage/StoredSettings.h"
#include "store/ZenkPlayer.h"
#include "store/ZenkStoreLog.h"

namespace sb {

CategoryMain ZenkItemData::categoryMain() const {
    return categoryData ? categoryData->categoryMain : CategoryMain::Knife;
}

CategorySub ZenkItemData::categorySub() const {
    return categoryData ? categoryData->categorySub : CategorySub::Common;
}

void ZenkItemData::Use(EngineContext& engine) const {
    Equip(engine);
}

void ZenkItemData::Equip(EngineContext& engine) const {
    // While the inventory is still loading it is the one equipping its stored entries, so
    // only the event is raised then.
    if (ZenkPlayer::IsInitialized(engine)) {
        // One commit: a crash never leaves the category with nothing equipped.
        StoredSettings::Batch batch(engine.settings());
        ZenkPlayer& player = ZenkPlayer::Instance(engine);
        player.UnequipItem(categoryMain());
        player.EquipItem(itemID);
    }
    onEquip.invoke(engine);
}

void ZenkItemData::AskToBuy(EngineContext& engine, bool soldAloneBuy) const {
    onAskToBuy.invoke(engine);
    TryToBuy(engine, soldAloneBuy);
}

void ZenkItemData::TryToBuy(EngineContext& engine, bool soldAloneBuy) const {
    // The coins paid, the item owned and equipped reach the store in one commit: a crash keeps
    // all of them or none.
    StoredSettings::Batch batch(engine.settings());
    if (PaymentCheck(engine, soldAloneBuy)) {
        SuccessfulBuy(engine);
    } else {
        FailedBuy(engine);
    }
}

bool ZenkItemData::PaymentCheck(EngineContext& engine, bool soldAloneBuy) const {
    const ZenkPaymentData* record = nullptr;
    if (soldAloneBuy) {
        record = payment.paymentData.get();
        if (!record) {
            storeInfo(engine.log(), "No payment assigned to item " + std::to_string(itemID));
            return false;
        }
    } else {
        record = categoryData ? categoryData->payment.paymentData.get() : nullptr;
        if (!record) {
            storeInfo(engine.log(), "No payment assigned to category: " + enumName(categoryMain()) + ", " +
                                        enumName(categorySub()));
            return false;
        }
    }
    // Whichever kind pays, the amount is the item's own price.
    const int amount = payment.required;
    switch (record->paymentType) {
    case PaymentType::Coin: {
        const int balance = UIManager::Golden(engine);
        if (balance < amount) return false;
        UIManager::SetGolden(engine, balance - amount);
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

void ZenkItemData::SuccessfulBuy(EngineContext& engine) const {
    OwnItem(engine);
    onSuccessfulBuy.invoke(engine);
}

void ZenkItemData::FailedBuy(EngineContext& engine) const {
    onFailedBuy.invoke(engine);
}

void ZenkItemData::OwnItem(EngineContext& engine) const {
    StoredSettings::Batch batch(engine.settings());
    ZenkPlayer::Instance(engine).OwnItem(itemID);
    if (equipAfterBuy) Equip(engine);
}

} // namespace sb
