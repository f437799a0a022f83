/*
 * Describes the store's data and components to the Registry, pairing a text name with each
 * enumerator, member and method that content may use. Enumerations come first, then the payment,
 * category and item data built on them, then the components. The text names are separate from the
 * C++ ones, and a few differ on purpose, so renaming a member does not rename what content sees.
 */
#include "store/StoreTypes.h"

#include "platform/content/Registration.h"
#include "platform/ui/UiCodecs.h"
#include "store/KnifeGaugeReward.h"
#include "store/StoreAdButton.h"
#include "store/StoreFeedback.h"
#include "store/StorePageDots.h"
#include "store/ZenkItemData.h"
#include "store/ZenkRewardPopUp.h"
#include "store/ZenkStore.h"
#include "store/ZenkStoreBase.h"
#include "store/ZenkStoreScroll.h"

namespace sb {

void registerStoreTypes(Registry& r) {
    // The texts equal the enumerator names, which the store also uses for scene objects and log
    // lines. A new member needs a pair here as well as a place in ZenkEnums::kMains.
    r.enumType<CategoryMain>("CategoryMain",
                             {{"Knife", CategoryMain::Knife}, {"Particle", CategoryMain::Particle}});
    // Keep these pairs in step with ZenkEnums::kSubs in the same way.
    r.enumType<CategorySub>("CategorySub", {{"Common", CategorySub::Common},
                                            {"Uncommon", CategorySub::Uncommon},
                                            {"Heroes", CategorySub::Heroes},
                                            {"Legendary", CategorySub::Legendary}});
    // The kind picks the branch in ZenkItemData::PaymentCheck: Coin takes the price from the
    // balance, Key passes for prices below 1000, and RewardedAd passes without a charge.
    r.enumType<PaymentType>(
        "PaymentType",
        {{"Coin", PaymentType::Coin}, {"Key", PaymentType::Key}, {"RewardedAd", PaymentType::RewardedAd}});

    // Reached through Payment::paymentData. A purchase whose payment has no such record is logged
    // and fails.
    r.record<ZenkPaymentData>("ZenkPaymentData")
        .field("paymentType", &ZenkPaymentData::paymentType)
        .field("paymentIcon", &ZenkPaymentData::paymentIcon);
    // A struct rather than a record: a category holds its Payment by value, with its own price,
    // while the payment kind it points to can be shared.
    r.structType<Payment>("Payment")
        .field("paymentData", &Payment::paymentData)
        .field("required", &Payment::required);
    // For a random buy, payment gives the kind but not the amount: with 500 required here and 300
    // on the item, a coin purchase takes 300.
    r.record<ZenkCategoryData>("ZenkCategoryData")
        .field("categoryMain", &ZenkCategoryData::categoryMain)
        .field("categorySub", &ZenkCategoryData::categorySub)
        .field("randomBuyButton", &ZenkCategoryData::randomBuyButton)
        .field("watchAdButton", &ZenkCategoryData::watchAdButton)
        .field("showProgressUI", &ZenkCategoryData::showProgressUI)
        .field("payment", &ZenkCategoryData::payment)
        .field("infoText", &ZenkCategoryData::infoText)
        .field("onDraw", &ZenkCategoryData::onDraw);
    // itemID is the key for ownership and lookup and also names the item's tile, so it must be
    // unique. An item without categoryData counts as Knife and Common. onAskToBuy is raised before
    // the payment check, after which either onSuccessfulBuy or onFailedBuy follows. equipAfterBuy
    // applies to every grant through OwnItem, including the knife gauge's prize.
    r.record<ZenkItemData>("ZenkItemData")
        .field("categoryData", &ZenkItemData::categoryData)
        .field("itemID", &ZenkItemData::itemID)
        .field("itemName", &ZenkItemData::itemName)
        .field("itemIcon", &ZenkItemData::itemIcon)
        .field("itemObject", &ZenkItemData::itemObject)
        .field("equipAfterBuy", &ZenkItemData::equipAfterBuy)
        .field("soldAlone", &ZenkItemData::soldAlone)
        .field("payment", &ZenkItemData::payment)
        .field("onEquip", &ZenkItemData::onEquip)
        .field("onAskToBuy", &ZenkItemData::onAskToBuy)
        .field("onSuccessfulBuy", &ZenkItemData::onSuccessfulBuy)
        .field("onFailedBuy", &ZenkItemData::onFailedBuy);

    // Has no fields to register because the class just encloses the enumerations.
    r.component<ZenkEnums>("ZenkEnums");
    r.component<ZenkStoreBase>("ZenkStoreBase")
        .field("itemContainer", &ZenkStoreBase::itemContainer)
        .field("itemHolder", &ZenkStoreBase::itemHolder)
        .field("itemIcon", &ZenkStoreBase::itemIcon)
        .field("itemEquipped", &ZenkStoreBase::itemEquipped)
        .field("buyButton", &ZenkStoreBase::buyButton)
        .field("adButton", &ZenkStoreBase::adButton)
        .field("infoText", &ZenkStoreBase::infoText)
        .field("progress", &ZenkStoreBase::progress);
    // Rewarded is left out because the ad callback calls it. onStart already connects Watch to the
    // button on the same object, so binding it there in content too would call it twice per press.
    r.component<StoreAdButton>("StoreAdButton")
        .field("coins", &StoreAdButton::coins)
        .field("source", &StoreAdButton::source)
        .field("amountText", &StoreAdButton::amountText)
        .operation("Watch", &StoreAdButton::Watch);
    // Refuse and Unlock take an item id, so each item's event has to pass its own. The length of
    // the shake is a constant in the code; seconds sets the unlock moment alone.
    r.component<StoreFeedback>("StoreFeedback")
        .field("coins", &StoreFeedback::coins)
        .field("moment", &StoreFeedback::moment)
        .field("momentIcon", &StoreFeedback::momentIcon)
        .field("momentTitle", &StoreFeedback::momentTitle)
        .field("seconds", &StoreFeedback::seconds)
        .operation("Refuse", &StoreFeedback::Refuse)
        .operation("Unlock", &StoreFeedback::Unlock)
        .operation("Skip", &StoreFeedback::Skip);
    r.component<ZenkStoreItemEvents>("ZenkStoreItemEvents")
        .operation("EquipItem", &ZenkStoreItemEvents::EquipItem);
    // The event handler is not an operation, since onCreate subscribes it. Any of the references
    // may stay empty: the knife is still won, with less shown.
    r.component<KnifeGaugeReward>("KnifeGaugeReward")
        .field("badge", &KnifeGaugeReward::badge)
        .field("badgeIcon", &KnifeGaugeReward::badgeIcon)
        .field("caption", &KnifeGaugeReward::caption)
        .field("wonCaption", &KnifeGaugeReward::wonCaption);
    // dots needs at least one child to copy from, or no dots are laid out. Without scroll the
    // arrows stay hidden and the title is empty.
    r.component<StorePageDots>("StorePageDots")
        .field("scroll", &StorePageDots::scroll)
        .field("dots", &StorePageDots::dots)
        .field("previous", &StorePageDots::previous)
        .field("next", &StorePageDots::next)
        .field("title", &StorePageDots::title)
        .field("dotSpacing", &StorePageDots::dotSpacing)
        .field("dotColor", &StorePageDots::dotColor)
        .field("currentColor", &StorePageDots::currentColor);
    // Scroll takes a bool where true means backward, as the previous arrow passes it.
    r.component<ZenkStoreScroll>("ZenkStoreScroll")
        .field("canvasRect", &ZenkStoreScroll::canvasRect)
        .field("contentParent", &ZenkStoreScroll::contentParent)
        .field("scrollSpeed", &ZenkStoreScroll::scrollSpeed)
        .operation("Scroll", &ZenkStoreScroll::Scroll);
    // Content binds AddExtraTry, but the call goes to AddExtraTryBound.
    r.component<ZenkRewardPopUp>("ZenkRewardPopUp")
        .field("rewardItemIcon", &ZenkRewardPopUp::rewardItemIcon)
        .field("container", &ZenkRewardPopUp::container)
        .field("chestHolder", &ZenkRewardPopUp::chestHolder)
        .field("useVerticalLineIfNotFit", &ZenkRewardPopUp::useVerticalLineIfNotFit)
        .field("alternativeRewardStep", &ZenkRewardPopUp::alternativeRewardStep)
        .field("onSuccessfulChestOpen", &ZenkRewardPopUp::onSuccessfulChestOpen)
        .field("onZeroTryLeftToChestOpen", &ZenkRewardPopUp::onZeroTryLeftToChestOpen)
        .operation("AddExtraTry", &ZenkRewardPopUp::AddExtraTryBound);
    // ShowStoreUI is overloaded, so each cast selects one version, and the two need different text
    // names: ShowStoreUI takes a number, ShowStoreUIByName a string. TabClick likewise leads to
    // TabClickNamed.
    r.component<ZenkStore>("ZenkStore")
        .field("storeScroll", &ZenkStore::storeScroll)
        .field("storeTab", &ZenkStore::storeTab)
        .field("rewardPopUp", &ZenkStore::rewardPopUp)
        .field("itemIconHolderName", &ZenkStore::itemIconHolderName)
        .field("itemEquippedIconName", &ZenkStore::itemEquippedIconName)
        .field("itemPaymentName", &ZenkStore::itemPaymentName)
        .field("unlockPrice", &ZenkStore::unlockPrice)
        .field("unlockPaymentIcon", &ZenkStore::unlockPaymentIcon)
        .field("useVerticalLineIfNotFit", &ZenkStore::useVerticalLineIfNotFit)
        .field("hiddenItemIcon", &ZenkStore::hiddenItemIcon)
        .field("showLockedItems", &ZenkStore::showLockedItems)
        .field("beginTab", &ZenkStore::beginTab)
        .field("maxRandomBuyJump", &ZenkStore::maxRandomBuyJump)
        .field("cellSpacing", &ZenkStore::cellSpacing)
        .operation("ShowStoreUI", static_cast<void (ZenkStore::*)(int)>(&ZenkStore::ShowStoreUI))
        .operation("ShowStoreUIByName",
                   static_cast<void (ZenkStore::*)(const std::string&)>(&ZenkStore::ShowStoreUI))
        .operation("HideUI", &ZenkStore::HideUI)
        .operation("TabClick", &ZenkStore::TabClickNamed)
        .operation("StoreItemClick", &ZenkStore::StoreItemClick);
}

} // namespace sb
