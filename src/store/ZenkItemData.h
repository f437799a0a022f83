#pragma once

#include "platform/content/Prefab.h"
#include "platform/ui/BindableEvent.h"
#include "store/ZenkCategoryData.h"
#include "store/ZenkPaymentData.h"

#include <string>

namespace sb {

class EngineContext;

// One item of the store (a knife or particle skin) and the purchase operations on it. The
// record itself is read-only designer data; buying and equipping change the player's
// inventory and the coin balance, and are announced through the record's events.
struct ZenkItemData {
    RecordRef<ZenkCategoryData> categoryData;
    int itemID = 0;
    std::string itemName;
    std::string itemIcon; // sprite name
    TemplateRef itemObject;
    bool equipAfterBuy = false;
    // Can be bought on its own from the store; otherwise only through the random buy of its
    // category or from a reward chest.
    bool soldAlone = false;
    Payment payment;

    mutable BindableEvent<> onEquip;
    mutable BindableEvent<> onAskToBuy;
    mutable BindableEvent<> onSuccessfulBuy;
    mutable BindableEvent<> onFailedBuy;

    // Equips the item (unequipping the equipped item of its main category first).
    void Use(EngineContext& engine) const;
    // onAskToBuy, then TryToBuy.
    void AskToBuy(EngineContext& engine, bool soldAloneBuy) const;
    // soldAloneBuy: a purchase of the item on its own (its own payment kind); otherwise a
    // purchase through its category (the category's payment kind, the item's price).
    void TryToBuy(EngineContext& engine, bool soldAloneBuy) const;
    // Adds the item to the inventory, equipping it when equipAfterBuy.
    void OwnItem(EngineContext& engine) const;

    CategoryMain categoryMain() const;
    CategorySub categorySub() const;

private:
    void Equip(EngineContext& engine) const;
    bool PaymentCheck(EngineContext& engine, bool soldAloneBuy) const;
    void SuccessfulBuy(EngineContext& engine) const;
    void FailedBuy(EngineContext& engine) const;
};

} // namespace sb
