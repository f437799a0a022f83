#pragma once

#include "store/ZenkItemData.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace sb {

class EngineContext;

// The item catalogue: every ZenkItemData record under "_ZenkItemData", keyed by itemID, in
// the order the resource loader returned them (which is the store's display order). One per
// engine, made on first use.
class ZenkItems {
public:
    static constexpr const char* kFolder = "_ZenkItemData";

    static ZenkItems& Instance(EngineContext& engine);

    // The record with that id; null, with an error line, when the catalogue has none.
    const ZenkItemData* GetItemByID(int id) const;
    // The same without the error line, for walks over data that may be stale.
    const ZenkItemData* FindItemByID(int id) const;
    std::vector<const ZenkItemData*> GetItemsByCategory(CategoryMain categoryMain) const;
    std::vector<const ZenkItemData*> GetItemsByCategory(CategoryMain categoryMain,
                                                        CategorySub categorySub) const;
    // A random item of the pair; with unequipedOnly, draws again while the item is owned and
    // not every index has come up yet. Null, with an error line, for a pair without items.
    const ZenkItemData* GetRandomItemByCategory(CategoryMain categoryMain, CategorySub categorySub,
                                                bool unequipedOnly) const;

    // Every record, in catalogue order.
    const std::vector<std::shared_ptr<const ZenkItemData>>& items() const { return items_; }
    std::size_t count() const { return items_.size(); }

    explicit ZenkItems(EngineContext& engine); // runs LoadItems; use Instance()

private:
    void LoadItems();

    EngineContext& engine_;

    std::vector<std::shared_ptr<const ZenkItemData>> items_;
    std::unordered_map<int, std::size_t> byId_;
};

// The payment catalogue: one ZenkPaymentData per payment kind, from "_ZenkPaymentData".
class ZenkPayments {
public:
    static constexpr const char* kFolder = "_ZenkPaymentData";

    static ZenkPayments& Instance(EngineContext& engine);

    // The record of that kind; null, with an error line, when there is none.
    const ZenkPaymentData* GetPaymentData(PaymentType paymentType) const;
    std::size_t count() const { return payments_.size(); }

    explicit ZenkPayments(EngineContext& engine); // runs LoadPayments; use Instance()

private:
    void LoadPayments();

    EngineContext& engine_;

    std::unordered_map<int, std::shared_ptr<const ZenkPaymentData>> payments_;
};

} // namespace sb
