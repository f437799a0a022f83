/*
 * Builds the store's pages and panels from one designer-made page, fills them with catalogue items
 * and handles the presses on them. onStart copies a page per main category and a panel per
 * subcategory, so it has to run before items are shown. ShowItems then sets up a panel's controls,
 * adds holders up to the number of items and redraws each holder from the player's inventory.
 * Presses buy or equip through the item record and redraw afterwards. A random buy runs as a
 * routine that hops over unowned holders, finding their items by the holder object's name.
 */
#include "store/ZenkStore.h"

#include "core/EventManager.h"
#include "platform/log/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/Text.h"
#include "platform/util/Random.h"
#include "store/StoreGrid.h"
#include "store/StoreUi.h"
#include "store/ZenkItems.h"
#include "store/ZenkPlayer.h"
#include "store/ZenkRewardPopUp.h"
#include "store/ZenkStoreBase.h"
#include "store/ZenkStoreLog.h"

#include <algorithm>
#include <optional>

namespace sb {

namespace {
constexpr const char* kInvalidEnum = "ZENK STORE: INVALID ENUM NAME!";
// The item tint is white and keeps the sprite's own colours, while the silhouette is black and
// leaves just its shape. The highlight goes on the image of the holder itself, not on the item
// icon.
const Color kItemTint{1.f, 1.f, 1.f, 0.75f};
const Color kSilhouette{0.f, 0.f, 0.f, 0.75f};
const Color kHighlight{0.f, 0.f, 0.f, 1.f};

// Pages are added in the order of ZenkEnums::kMains but read by enum value, so that list has to
// follow the enum's values from zero.
std::size_t idx(CategoryMain m) {
    return static_cast<std::size_t>(m);
}

// Null when the child does not exist or lacks the component, so a panel with a part missing can
// still be built.
template <class T>
T* childComponent(Transform& parent, std::size_t i) {
    return i < parent.childCount() ? parent.child(i).gameObject().getComponent<T>() : nullptr;
}

void setActive(Component* c, bool active) {
    if (c) c->gameObject().setActive(active);
}
} // namespace

ZenkStore::StoreBase* ZenkStore::panel(CategoryMain categoryMain, CategorySub categorySub) {
    // The table is empty until onStart has filled it, and stays empty when no storeScroll is set.
    // Callers get null then, as they do for a panel that was never built.
    if (idx(categoryMain) >= storeBase.size()) return nullptr;
    auto& byPanel = storeBase[idx(categoryMain)];
    const auto it = byPanel.find(static_cast<int>(categorySub));
    return it == byPanel.end() ? nullptr : &it->second;
}

ZenkStore::HolderState ZenkStore::holderState(const ZenkItemData& item) const {
    const ZenkPlayer& player = ZenkPlayer::Instance(engine());
    // An equipped item is also owned, so this test has to come first. Whether the item is sold
    // alone matters only when it is not owned.
    if (player.isEquipped(item.itemID)) return HolderState::Equipped;
    if (player.IsOwned(item.itemID)) return HolderState::Owned;
    return item.soldAlone ? HolderState::ForSale : HolderState::Hidden;
}

void ZenkStore::onStart() {
    firstTimeUse = true;
    // Both singletons are made here so that loading happens at start, the catalogue before the
    // inventory that looks items up in it.
    ZenkItems::Instance(engine());
    ZenkPlayer::Instance(engine());
    if (!storeScroll) return;
    // Must be sized before the pages are made, since CreateSubStores writes into the slot of its
    // category.
    storeBase.assign(ZenkEnums::kMains.size(), {});
    mainStoreList.clear();
    storeScroll->gameObject().setName(enumName(ZenkEnums::kMains.front()));
    mainStoreList.emplace_back(&storeScroll->gameObject());
    // Every copy is taken while the designer-made page still holds a single panel.
    for (std::size_t i = 1; i < ZenkEnums::kMains.size(); ++i)
        CreateMainStore(ZenkEnums::kMains[i]);
    beginStore = ZenkEnums::kMains.front();
    if (Button* tab = beginTab.get()) {
        tab->interactable = false;
        lastTab = beginTab;
    }
    // The first category comes last because its page is the template: its extra panels would
    // otherwise be copied into the other pages.
    CreateSubStores(beginStore);
    if (Button* tab = beginTab.get()) TabClick(*tab);
    initialized = true;
}

void ZenkStore::onDisable() {
    // Routines end with the object; a random buy cut short must not leave the store blocked
    // or a holder darkened.
    stopAllRoutines();
    if (Image* img = highlighted_.get()) img->color = Color::white();
    highlighted_ = {};
    randomSelectionWorking = false;
}

// Relies on being called in category order, since the new page is appended to mainStoreList and
// later found by its index there.
void ZenkStore::CreateMainStore(CategoryMain categoryMain) {
    World& world = Component::world();
    GameObject& page = world.instantiateCopy(storeScroll->gameObject(), storeScroll->parent());
    // A copy goes last under the parent, above the tab bar and the popup that the designers put
    // after the page: it would cover them and take their presses. Pages stay together, in
    // category order, below the store's own controls.
    const std::size_t after =
        mainStoreList.back().get() ? mainStoreList.back()->transform().siblingIndex() : 0;
    // With the designer's page at sibling 2, the next pages go to 3 and 4, and whatever followed
    // the first page moves behind them.
    page.transform().setSiblingIndex(after + 1);
    page.setName(enumName(categoryMain));
    mainStoreList.emplace_back(&page);
    CreateSubStores(categoryMain);
}

void ZenkStore::CreateSubStores(CategoryMain categoryMain) {
    GameObject* pageObject = page(categoryMain);
    if (!pageObject) return;
    // The search includes inactive objects, so the parts are found even when the page or the panel
    // is hidden.
    ZenkStoreBase* parts = pageObject->getComponentInChildren<ZenkStoreBase>(true);
    if (!parts || !parts->itemContainer || !parts->itemHolder) {
        storeError(log(),
                   "Store page '" + pageObject->name() + "' has no ZenkStoreBase with a panel and a holder.");
        return;
    }
    RectTransform* container = parts->itemContainer.get();
    const CategorySub firstSub = ZenkEnums::kSubs.front();
    container->gameObject().setName(enumName(firstSub));
    if (Button* buy = parts->buyButton.get()) addRandomBuyListener(*buy, categoryMain, firstSub);
    // Copies of the panel are read by these child indices.
    Component* ordered[] = {parts->buyButton.get(), parts->adButton.get(), parts->infoText.get(),
                            parts->progress.get(), parts->itemHolder.get()};
    // Going upwards from index 0 leaves the parts already placed where they are. The resulting
    // order is buy button, ad button, info text, progress, holder, so a copy finds its holder at
    // child 4. A part that is unset or sits elsewhere in the hierarchy is not moved.
    for (std::size_t i = 0; i < std::size(ordered); ++i) {
        if (ordered[i] && ordered[i]->transform().parent() == &container->transform())
            ordered[i]->transform().setSiblingIndex(i);
    }
    auto& panels = storeBase[idx(categoryMain)];
    panels[static_cast<int>(firstSub)] =
        GetNewStoreBase(container, parts->itemHolder.get(), parts->buyButton.get(), parts->adButton.get(),
                        parts->infoText.get(), parts->progress.get());

    World& world = Component::world();
    RectTransform* previous = container;
    // Each panel is copied from the one before it, while the panels still have their single
    // holder. ShowItems has to wait until this is done, or the copies would carry additional
    // holders.
    for (std::size_t s = 1; s < ZenkEnums::kSubs.size(); ++s) {
        const CategorySub sub = ZenkEnums::kSubs[s];
        GameObject& copy = world.instantiateCopy(previous->gameObject(), previous->transform().parent());
        copy.setName(enumName(sub));
        // Copies start hidden and ShowItems activates them, so a subcategory without items stays
        // out of sight.
        copy.setActive(false);
        Transform& t = copy.transform();
        Button* buy = childComponent<Button>(t, 0);
        if (buy) addRandomBuyListener(*buy, categoryMain, sub);
        auto* rt = copy.getComponent<RectTransform>();
        panels[static_cast<int>(sub)] =
            GetNewStoreBase(rt, childComponent<RectTransform>(t, 4), buy, childComponent<Button>(t, 1),
                            childComponent<RectTransform>(t, 2), childComponent<RectTransform>(t, 3));
        if (rt) previous = rt;
    }
}

ZenkStore::StoreBase ZenkStore::GetNewStoreBase(RectTransform* container, RectTransform* holder,
                                                Button* buyBtn, Button* adBtn, RectTransform* infoText,
                                                RectTransform* progress) const {
    StoreBase b;
    b.itemContainer = CompRef<RectTransform>(container);
    // The panel's own holder becomes entry 0; CreateNewHolders appends the others behind it.
    b.itemHolderList.emplace_back(holder);
    b.buyButton = CompRef<Button>(buyBtn);
    b.adButton = CompRef<Button>(adBtn);
    b.infoText = CompRef<RectTransform>(infoText);
    b.progress = CompRef<RectTransform>(progress);
    b.ownedItemCount = 0;
    return b;
}

void ZenkStore::addRandomBuyListener(Button& button, CategoryMain categoryMain, CategorySub categorySub) {
    // The store is resolved at the press rather than captured as a raw pointer, so a button that
    // outlives it does nothing.
    CompRef<ZenkStore> self(this);
    button.onClick.addListener([self, categoryMain, categorySub] {
        if (ZenkStore* store = self.get()) store->BuyRandomClick(categoryMain, categorySub);
    });
}

void ZenkStore::TabClick(Button& btn) {
    // The old tab is enabled before the new one is disabled. At start both are the same button,
    // and the reverse order would leave it pressable.
    if (Button* last = lastTab.get()) last->interactable = true;
    btn.interactable = false;
    lastTab = CompRef<Button>(&btn);
}

void ZenkStore::TabClickNamed(const std::string& buttonObjectName) {
    World& world = Component::world();
    GameObject* go = world.find(buttonObjectName);
    Button* btn = go ? go->getComponent<Button>() : nullptr;
    if (!btn) {
        storeError(log(), "No tab button named '" + buttonObjectName + "'.");
        return;
    }
    TabClick(*btn);
}

void ZenkStore::ShowStoreUI(int storeIndex) {
    // The number is checked before the cast, because page and panel lookups use the enum value as
    // an index.
    if (!isCategoryMain(storeIndex)) {
        log().error(kInvalidEnum);
        return;
    }
    ShowStoreUI(static_cast<CategoryMain>(storeIndex));
    // This overload and HideUI raise the event; the overloads taking a name or an enum value do
    // not, so callers of those have to raise it themselves if they need it.
    EventManager::TriggerEvent(EventName::SkinsPanelGameStop);
}

void ZenkStore::ShowStoreUI(const std::string& mainCategoryEnumName) {
    const auto main = parseCategoryMain(mainCategoryEnumName);
    if (!main) {
        log().error(kInvalidEnum);
        return;
    }
    ShowStoreUI(*main);
}

void ZenkStore::ShowStoreUI(CategoryMain categoryMain) {
    // The panels are filled before the page is activated, so it appears with the current
    // inventory. All pages are then hidden first, which leaves one visible whatever was open
    // before.
    ShowItems(categoryMain);
    setAllPagesActive(false);
    if (GameObject* p = page(categoryMain)) p->setActive(true);
    if (GameObject* tab = storeTab.get()) tab->setActive(true);
}

void ZenkStore::HideUI() {
    setAllPagesActive(false);
    if (GameObject* tab = storeTab.get()) tab->setActive(false);
    EventManager::TriggerEvent(EventName::SkinsPanelGameStop);
}

void ZenkStore::setAllPagesActive(bool active) {
    for (const ObjRef& p : mainStoreList) {
        if (GameObject* go = p.get()) go->setActive(active);
    }
}

GameObject* ZenkStore::page(CategoryMain categoryMain) const {
    return idx(categoryMain) < mainStoreList.size() ? mainStoreList[idx(categoryMain)].get() : nullptr;
}

RectTransform* ZenkStore::GetStoreProgressTransform(CategoryMain categoryMain, CategorySub categorySub) {
    StoreBase* b = panel(categoryMain, categorySub);
    return b ? b->progress.get() : nullptr;
}

void ZenkStore::ShowRewardedPopUp(CategoryMain categoryMain, CategorySub categorySub, int totalChestCount,
                                  int unlockTryCount, PaymentType alternativeReward, int minAltReward,
                                  int maxAltReward) {
    if (ZenkRewardPopUp* popup = rewardPopUp.get()) {
        popup->ShowRewardedPopUp(categoryMain, categorySub, totalChestCount, unlockTryCount,
                                 alternativeReward, minAltReward, maxAltReward);
    } else {
        storeError(log(), "No reward popup assigned to the store.");
    }
}

void ZenkStore::ShowItems(CategoryMain categoryMain) {
    for (CategorySub sub : ZenkEnums::kSubs)
        ShowItems(categoryMain, sub);
}

void ZenkStore::ShowItems(CategoryMain categoryMain, CategorySub categorySub) {
    const auto items = ZenkItems::Instance(engine()).GetItemsByCategory(categoryMain, categorySub);
    // A pair without items leaves its panel untouched, neither activated nor hidden. This also
    // guarantees the first item that is read below.
    if (items.empty()) return;
    StoreBase* b = panel(categoryMain, categorySub);
    if (!b) return;
    setActive(b->itemContainer.get(), true);
    // The category record of the first item speaks for the whole panel, and SetButtonsAndInfo
    // finds the panel through the categories named in that record.
    SetButtonsAndInfo(*items.front()->categoryData.get());
    const int have = static_cast<int>(b->itemHolderList.size());
    const int need = static_cast<int>(items.size());
    // Holders are added before the fill, which stops at the end of the holder list. A new panel
    // has 1 holder, so 9 items need 8 more; later calls find enough and add none.
    if (need > have) CreateNewHolders(need - have, categoryMain, categorySub);
    FillItemHolders(items, categoryMain, categorySub);
}

void ZenkStore::SetButtonsAndInfo(const ZenkCategoryData& c) {
    StoreBase* b = panel(c.categoryMain, c.categorySub);
    if (!b) return;
    RectTransform* buyRect = nullptr;
    if (Button* buy = b->buyButton.get()) {
        GameObject& go = buy->gameObject();
        if (auto* price = componentInDescendant<Text>(go, unlockPrice))
            price->text = std::to_string(c.payment.required);
        if (auto* icon = componentInDescendant<Image>(go, unlockPaymentIcon); icon && c.payment.paymentData)
            icon->sprite = c.payment.paymentData->paymentIcon;
        buyRect = go.getComponent<RectTransform>();
    }
    RectTransform* adRect = b->adButton ? b->adButton->gameObject().getComponent<RectTransform>() : nullptr;
    const bool both = c.randomBuyButton && c.watchAdButton;
    // When both buttons show, each moves out by half its own width: a buy button 200 wide goes to
    // -100 and an ad button 160 wide to 80. A button shown alone is centred at 0.
    if (buyRect) buyRect->anchoredPosition.x = both ? -buyRect->width() / 2.f : 0.f;
    if (adRect) adRect->anchoredPosition.x = both ? adRect->width() / 2.f : 0.f;
    if (RectTransform* info = b->infoText.get(); info && buyRect) {
        const bool anyControl = c.randomBuyButton || c.watchAdButton || c.showProgressUI;
        // The text takes the place of the buy button when the panel has no control, and otherwise
        // sits one button height lower: with the button at -300 and 80 high, at -380. The button's
        // own height is not changed here, so repeated calls do not make the text drift.
        info->anchoredPosition.y =
            anyControl ? buyRect->anchoredPosition.y - buyRect->height() : buyRect->anchoredPosition.y;
    }
    setActive(b->progress.get(), c.showProgressUI);
    setActive(b->buyButton.get(), c.randomBuyButton);
    setActive(b->adButton.get(), c.watchAdButton);
    if (RectTransform* info = b->infoText.get()) {
        if (auto* text = info->gameObject().getComponentInChildren<Text>(true)) text->text = c.infoText;
    }
}

void ZenkStore::CreateNewHolders(int createCount, CategoryMain categoryMain, CategorySub categorySub) {
    StoreBase* b = panel(categoryMain, categorySub);
    GameObject* pageObject = page(categoryMain);
    if (!b || !b->itemContainer || !pageObject) return;
    ZenkStoreBase* parts = pageObject->getComponentInChildren<ZenkStoreBase>(true);
    // The template is the holder of the page's first panel, also for the other panels. It may
    // already show an item, which does no harm because FillItemHolders sets the name, handlers and
    // look of each copy.
    RectTransform* tmpl = parts ? parts->itemHolder.get() : nullptr;
    if (!tmpl) return;
    World& world = Component::world();
    for (int i = 0; i < createCount; ++i) {
        GameObject& copy = world.instantiateCopy(tmpl->gameObject(), &b->itemContainer->transform());
        b->itemHolderList.emplace_back(copy.getComponent<RectTransform>());
    }
}

void ZenkStore::FillItemHolders(const std::vector<const ZenkItemData*>& items, CategoryMain categoryMain,
                                CategorySub categorySub) {
    StoreBase* b = panel(categoryMain, categorySub);
    if (!b || b->itemHolderList.empty()) return;
    const int n = static_cast<int>(items.size());
    const StoreGrid grid = StoreGrid::forCount(n, useVerticalLineIfNotFit);
    const RectTransform* first = b->itemHolderList.front().get();
    // The spacing is added to both sides of the holder's size: a holder of 100 by 120 with a
    // spacing of 10 gives cells of 110 by 130.
    const glm::vec2 cell = (first ? first->rectSize() : glm::vec2(0.f)) + glm::vec2(cellSpacing);
    // Counted anew on each fill; RandomBuy subtracts it from the number of holders to learn how
    // many items are still to be won.
    b->ownedItemCount = 0;
    CompRef<ZenkStore> self(this);
    for (int i = 0; i < n && i < static_cast<int>(b->itemHolderList.size()); ++i) {
        RectTransform* holder = b->itemHolderList[static_cast<std::size_t>(i)].get();
        if (!holder) continue;
        const ZenkItemData& item = *items[static_cast<std::size_t>(i)];
        GameObject& go = holder->gameObject();
        holder->anchoredPosition = grid.cellPosition(i, cell);
        // The name is the link from a holder back to its item: RandomBuy parses it as a decimal
        // id, so it must hold nothing else.
        go.setName(std::to_string(item.itemID));
        Button* button = go.getComponent<Button>();
        // A holder is filled again after every press, and handlers left from the last fill would
        // act a second time or for an earlier state.
        if (button) button->onClick.removeAllListeners();
        Image* icon = componentInDescendant<Image>(go, itemIconHolderName);
        Image* equippedMark = componentInDescendant<Image>(go, itemEquippedIconName);
        GameObject* priceGroup = findDescendant(go, itemPaymentName);

        const HolderState state = holderState(item);
        // With showLockedItems set, an item that cannot be bought alone is drawn like one for
        // sale, as a silhouette with its price, but it does not become pressable. Without the
        // setting it shows the hidden icon and no price.
        const bool locked = state == HolderState::Hidden && showLockedItems;
        const bool priced = state == HolderState::ForSale || locked;
        if (equippedMark) equippedMark->setEnabled(state == HolderState::Equipped);
        if (priceGroup) priceGroup->setActive(priced);
        if (icon) {
            icon->sprite = state == HolderState::Hidden && !locked ? hiddenItemIcon : item.itemIcon;
            icon->color = priced ? kSilhouette : kItemTint;
        }
        if (priced && priceGroup) {
            if (priceGroup->transform().childCount() > 0) {
                if (auto* payIcon = priceGroup->transform().child(0).gameObject().getComponent<Image>();
                    payIcon && item.payment.paymentData)
                    payIcon->sprite = item.payment.paymentData->paymentIcon;
            }
            // An item the store grants without payment says so rather than "0".
            const bool free =
                item.payment.paymentData && item.payment.paymentData->paymentType == PaymentType::RewardedAd;
            if (auto* price = priceGroup->getComponentInChildren<Text>(true))
                price->text = free ? "FREE" : std::to_string(item.payment.required);
        }
        const bool pressable = state == HolderState::Owned || state == HolderState::ForSale;
        if (button) {
            button->interactable = pressable;
            if (pressable) {
                // The id is copied into the handler, which looks the item up again at the press
                // and so depends on no local of this loop.
                const int id = item.itemID;
                button->onClick.addListener([self, id] {
                    if (ZenkStore* s = self.get()) s->StoreItemClick(id);
                });
                button->onClick.addListener([self, categoryMain] {
                    // The whole main category is redrawn, not just this panel, because equipping
                    // an item can unequip one shown under another subcategory.
                    if (ZenkStore* s = self.get()) s->ShowItems(categoryMain);
                });
            }
        }
        if (state == HolderState::Equipped || state == HolderState::Owned) ++b->ownedItemCount;
    }
}

void ZenkStore::StoreItemClick(int id) {
    const ZenkItemData* item = ZenkItems::Instance(engine()).GetItemByID(id);
    if (!item) return;
    ZenkPlayer& player = ZenkPlayer::Instance(engine());
    // Ownership is read at the press and not taken from the last fill, so an item won in the
    // meantime is equipped rather than bought again. Pressing the equipped item does nothing.
    if (!player.IsOwned(id)) {
        item->AskToBuy(engine(), true);
    } else if (!player.isEquipped(id)) {
        item->Use(engine());
    }
}

void ZenkStore::BuyRandomClick(CategoryMain categoryMain, CategorySub categorySub) {
    // One random buy runs at a time for the whole store, whichever panel it was started from,
    // since the flag and the highlighted image are shared.
    if (randomSelectionWorking) return;
    startRoutine(RandomBuy(categoryMain, categorySub));
}

// Hops a highlight across random unowned holders and then tries to buy the item it stopped on. The
// inventory can change during the waits, so ownership is checked again at each hop. The panel
// pointer is kept across the waits; it points into the table that onStart fills.
Routine ZenkStore::RandomBuy(CategoryMain categoryMain, CategorySub categorySub) {
    // Set before the first wait, so a second press during the hops is refused. Each way out of the
    // routine clears it, and onDisable does so when the routine is cut short.
    randomSelectionWorking = true;
    StoreBase* b = panel(categoryMain, categorySub);
    const int itemCount = b ? static_cast<int>(b->itemHolderList.size()) : 0;
    const int unowned = b ? itemCount - b->ownedItemCount : 0;
    if (unowned <= 0) {
        randomSelectionWorking = false;
        co_return;
    }
    Random& rnd = random();
    // With 8 unowned items this draws 4 to 8 hops, since the upper bound is exclusive; with 1 or 2
    // it makes as many hops as there are items. The next line then applies the limit.
    int randomCount = unowned >= 3 ? rnd.range(unowned / 2, unowned + 1) : unowned;
    randomCount = std::min(randomCount, maxRandomBuyJump);
    int selectedItem = -1;
    int itemID = 0;
    const ZenkPlayer& player = ZenkPlayer::Instance(engine());
    // The id a holder stands for, when it is one the hop may land on.
    auto candidate = [&](int index, int previous) -> std::optional<int> {
        // Landing on the same holder twice in a row would look like a missed hop.
        if (index == previous) return std::nullopt;
        const RectTransform* h = b->itemHolderList[static_cast<std::size_t>(index)].get();
        if (!h) return std::nullopt;
        // A name that is not a decimal id belongs to a holder that has not been filled, and it is
        // passed over.
        const auto id = parseDecimal(h->gameObject().name());
        if (!id || player.IsOwned(*id)) return std::nullopt;
        return id;
    };
    bool hopped = true;
    for (int i = 0; i < randomCount; ++i) {
        const int previous = selectedItem;
        // The owned count dates from the last fill: items owned since (a holder press or a
        // chest during the hops) can leave no holder to land on, so check before drawing.
        bool any = false;
        // The draw below repeats until it meets a candidate, so at least one has to exist or it
        // would not end. Nothing waits between this test and the draw, so the answer still holds
        // there.
        for (int k = 0; k < itemCount && !any; ++k)
            any = candidate(k, previous).has_value();
        if (!any) {
            // Ends the whole buy, not just this hop: the item landed on before may have become
            // owned, so nothing is bought.
            hopped = false;
            break;
        }
        std::optional<int> id;
        do {
            selectedItem = rnd.range(0, itemCount);
            id = candidate(selectedItem, previous);
        } while (!id);
        // Kept outside the loop because the id of the last hop decides the purchase.
        itemID = *id;
        RectTransform* holder = b->itemHolderList[static_cast<std::size_t>(selectedItem)].get();
        // Held in a member and not in a local, so that onDisable can restore the colour if the
        // routine is stopped during the wait.
        highlighted_ = CompRef<Image>(holder->gameObject().getComponent<Image>());
        if (Image* img = highlighted_.get()) img->color = kHighlight;
        // Real time: the store pauses the game while it is open.
        co_await WaitRealSeconds(kHopSeconds);
        if (Image* img = highlighted_.get()) img->color = Color::white();
        highlighted_ = {};
    }
    // The index is still -1 when maxRandomBuyJump allows no hop, and itemID then names no drawn
    // item.
    if (hopped && selectedItem >= 0) {
        if (const ZenkItemData* item = ZenkItems::Instance(engine()).GetItemByID(itemID))
            item->TryToBuy(engine(), false);
    }
    // Redraws whether or not anything was bought, which also brings the owned count up to date for
    // the next random buy. The flag is released after that, so a new buy cannot start from the old
    // count.
    ShowItems(categoryMain, categorySub);
    randomSelectionWorking = false;
}

} // namespace sb
