/*
 * Loads the item and payment records from their resource folders when a catalogue is first asked
 * for, and answers lookups from memory after that. Both catalogues sit in the engine's class
 * state, so two engines do not share them. Items are kept in a vector in load order, with a map
 * from id to position beside it; LoadItems fills the two together and they must stay in step.
 * Lookups return raw pointers to records that the catalogue keeps alive, so callers must not
 * delete them.
 */
#include "store/ZenkItems.h"

#include "platform/content/Resources.h"
#include "platform/context/EngineContext.h"
#include "platform/util/Random.h"
#include "store/ZenkPlayer.h"
#include "store/ZenkStoreLog.h"

#include <set>

namespace sb {

namespace {
struct ZenkItemsState {
    std::unique_ptr<ZenkItems> instance;
};
struct ZenkPaymentsState {
    std::unique_ptr<ZenkPayments> instance;
};
} // namespace

ZenkItems& ZenkItems::Instance(EngineContext& engine) {
    auto& s = engine.classState<ZenkItemsState>();
    if (!s.instance) s.instance = std::make_unique<ZenkItems>(engine);
    return *s.instance;
}

ZenkItems::ZenkItems(EngineContext& engine) : engine_(engine) {
    LoadItems();
}

void ZenkItems::LoadItems() {
    items_.clear();
    byId_.clear();
    for (auto& item : engine_.resources().loadAll<ZenkItemData>(kFolder)) {
        if (byId_.contains(item->itemID)) {
            // Two records under one id would make stored inventories ambiguous: the first wins.
            storeError(engine_.log(), "Duplicate item id " + std::to_string(item->itemID) +
                                          "; the later record is ignored.");
            continue;
        }
        // The store dereferences the category of a panel's first item without a null check, so a
        // record lacking one must not get in. The id is registered only further down, which leaves
        // it free for a later record when this one is refused.
        if (!item->categoryData) {
            storeError(engine_.log(),
                       "Item " + std::to_string(item->itemID) + " has no category; it is ignored.");
            continue;
        }
        // The size before the push is the index the record is about to get: the third accepted
        // record is stored under 2. The id must be read before the move below empties the pointer.
        byId_.emplace(item->itemID, items_.size());
        items_.push_back(std::move(item));
    }
    storeInfo(engine_.log(), "Items loaded. Count: " + std::to_string(items_.size()));
}

const ZenkItemData* ZenkItems::FindItemByID(int id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : items_[it->second].get();
}

const ZenkItemData* ZenkItems::GetItemByID(int id) const {
    const ZenkItemData* item = FindItemByID(id);
    if (!item) storeError(engine_.log(), "No item with id " + std::to_string(id) + " in the catalogue.");
    return item;
}

std::vector<const ZenkItemData*> ZenkItems::GetItemsByCategory(CategoryMain categoryMain) const {
    std::vector<const ZenkItemData*> out;
    for (const auto& item : items_) {
        if (item->categoryMain() == categoryMain) out.push_back(item.get());
    }
    return out;
}

std::vector<const ZenkItemData*> ZenkItems::GetItemsByCategory(CategoryMain categoryMain,
                                                               CategorySub categorySub) const {
    std::vector<const ZenkItemData*> out;
    for (const auto& item : items_) {
        if (item->categoryMain() == categoryMain && item->categorySub() == categorySub)
            out.push_back(item.get());
    }
    return out;
}

const ZenkItemData* ZenkItems::GetRandomItemByCategory(CategoryMain categoryMain, CategorySub categorySub,
                                                       bool unequipedOnly) const {
    const auto list = GetItemsByCategory(categoryMain, categorySub);
    if (list.empty()) {
        storeError(engine_.log(),
                   "No items in category " + enumName(categoryMain) + ", " + enumName(categorySub) + ".");
        return nullptr;
    }
    Random& rnd = engine_.random();
    const int count = static_cast<int>(list.size());
    int index = rnd.range(0, count);
    // Holds the distinct indices drawn so far, the first included, and so bounds the search when
    // everything is owned.
    std::set<int> drawn{index};
    if (!unequipedOnly) return list[static_cast<std::size_t>(index)];
    ZenkPlayer& player = ZenkPlayer::Instance(engine_);
    // With three items of which 0 and 1 are owned, draws of 0, 1, 1 and 2 end at 2. An unowned
    // index stops the loop as soon as it comes up, so an owned item is returned only when the
    // whole list is owned.
    while (player.IsOwned(list[static_cast<std::size_t>(index)]->itemID) &&
           static_cast<int>(drawn.size()) < count) {
        index = rnd.range(0, count);
        drawn.insert(index);
    }
    return list[static_cast<std::size_t>(index)];
}

ZenkPayments& ZenkPayments::Instance(EngineContext& engine) {
    auto& s = engine.classState<ZenkPaymentsState>();
    if (!s.instance) s.instance = std::make_unique<ZenkPayments>(engine);
    return *s.instance;
}

ZenkPayments::ZenkPayments(EngineContext& engine) : engine_(engine) {
    LoadPayments();
}

void ZenkPayments::LoadPayments() {
    payments_.clear();
    for (auto& p : engine_.resources().loadAll<ZenkPaymentData>(kFolder)) {
        // The enum value serves as the map key, so the first record of a payment kind wins and
        // GetPaymentData must cast the same way.
        const int key = static_cast<int>(p->paymentType);
        if (payments_.contains(key)) {
            storeError(engine_.log(), "Duplicate payment record for " + enumName(p->paymentType) +
                                          "; the later one is ignored.");
            continue;
        }
        payments_.emplace(key, std::move(p));
    }
    storeInfo(engine_.log(), "Payments loaded. Count: " + std::to_string(payments_.size()));
}

const ZenkPaymentData* ZenkPayments::GetPaymentData(PaymentType paymentType) const {
    const auto it = payments_.find(static_cast<int>(paymentType));
    if (it == payments_.end()) {
        storeError(engine_.log(), "No payment record for " + enumName(paymentType) + ".");
        return nullptr;
    }
    return it->second.get();
}

} // namespace sb
