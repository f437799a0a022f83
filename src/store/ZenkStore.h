#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/time/Routine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "store/ZenkEnums.h"
#include "store/ZenkItemData.h"

#include <map>
#include <string>
#include <vector>

namespace sb {

class ZenkRewardPopUp;

// The item store screen. The designers make one page (a sideways scroll view) with one panel
// and one item holder; at start the store copies the page for every main category and the
// panel for every sub category, and each time a page is shown it fills its panels from the
// catalogue and the inventory. Pressing a holder buys or equips its item; a panel's random-buy
// button hops a highlight over the panel's unowned items and buys the one it stops on.
class ZenkStore : public Component {
public:
    // One panel of a page.
    struct StoreBase {
        CompRef<RectTransform> itemContainer;
        std::vector<CompRef<RectTransform>> itemHolderList;
        CompRef<Button> buyButton;
        CompRef<Button> adButton;
        CompRef<RectTransform> infoText;
        int ownedItemCount = 0;
        CompRef<RectTransform> progress;
    };

    static constexpr float kHopSeconds = 0.16f;

    Transform* storeScroll = nullptr;
    ObjRef storeTab;
    CompRef<ZenkRewardPopUp> rewardPopUp;
    std::string itemIconHolderName = "ItemIcon";
    std::string itemEquippedIconName = "ItemEquipped";
    std::string itemPaymentName = "ItemPayment";
    std::string unlockPrice = "UnlockPrice";
    std::string unlockPaymentIcon = "UnlockPaymentIcon";
    bool useVerticalLineIfNotFit = false;
    std::string hiddenItemIcon; // sprite name
    // Items that are neither owned nor sold alone show as silhouettes of their own icon with
    // their price (still not pressable), instead of hiddenItemIcon: every skin of a page can be
    // seen before it is won.
    bool showLockedItems = false;
    CompRef<Button> beginTab;
    CompRef<Button> lastTab;
    int maxRandomBuyJump = 4;
    float cellSpacing = 0.f; // canvas units between the item tiles
    bool randomSelectionWorking = false;
    std::vector<ObjRef> mainStoreList;               // the pages, by CategoryMain value
    std::vector<std::map<int, StoreBase>> storeBase; // by CategoryMain value, then CategorySub value
    bool initialized = false;
    CategoryMain beginStore = CategoryMain::Knife;
    bool firstTimeUse = false;

    void onStart() override;
    void onDisable() override;

    void TabClick(Button& btn);
    // The same for a binding in data: the tab button's object name.
    void TabClickNamed(const std::string& buttonObjectName);
    void ShowStoreUI(int storeIndex);
    void ShowStoreUI(const std::string& mainCategoryEnumName);
    void ShowStoreUI(CategoryMain categoryMain);
    void HideUI();
    RectTransform* GetStoreProgressTransform(CategoryMain categoryMain, CategorySub categorySub);
    void ShowRewardedPopUp(CategoryMain categoryMain, CategorySub categorySub, int totalChestCount,
                           int unlockTryCount, PaymentType alternativeReward, int minAltReward,
                           int maxAltReward);
    void StoreItemClick(int id);
    void BuyRandomClick(CategoryMain categoryMain, CategorySub categorySub);

    // The panel of a pair, or null before construction or for a pair without one.
    StoreBase* panel(CategoryMain categoryMain, CategorySub categorySub);

    // Looks of an item holder, by the item's state.
    enum class HolderState { Equipped, Owned, ForSale, Hidden };
    HolderState holderState(const ZenkItemData& item) const;

private:
    void CreateMainStore(CategoryMain categoryMain);
    void CreateSubStores(CategoryMain categoryMain);
    StoreBase GetNewStoreBase(RectTransform* container, RectTransform* holder, Button* buyBtn, Button* adBtn,
                              RectTransform* infoText, RectTransform* progress) const;
    void ShowItems(CategoryMain categoryMain);
    void ShowItems(CategoryMain categoryMain, CategorySub categorySub);
    void SetButtonsAndInfo(const ZenkCategoryData& categoryData);
    void CreateNewHolders(int createCount, CategoryMain categoryMain, CategorySub categorySub);
    void FillItemHolders(const std::vector<const ZenkItemData*>& items, CategoryMain categoryMain,
                         CategorySub categorySub);
    void addRandomBuyListener(Button& button, CategoryMain categoryMain, CategorySub categorySub);
    void setAllPagesActive(bool active);
    GameObject* page(CategoryMain categoryMain) const;
    Routine RandomBuy(CategoryMain categoryMain, CategorySub categorySub);

    CompRef<Image> highlighted_; // the holder image a running random buy has darkened
};

} // namespace sb
