#pragma once

#include "core/StoredKeys.h"
#include "store/ZenkItemData.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sb {

class EngineContext;

// One inventory entry.
struct OwnedItem {
    OwnedItem(int id, bool equipped, int count) : itemID(id), isEquipped(equipped), amount(count) {}
    int itemID;
    bool isEquipped;
    int amount;
};

// The player's inventory: which catalogue items are owned and equipped, kept in stored
// settings under "ZenkStorePlayerData" as "id:equipped:amount|" per entry, in the order the
// items were owned. Written back whole after every change. One per engine, made on first use.
class ZenkPlayer {
public:
    static constexpr const char* kStoreKey = StoredKey::ZenkStorePlayerData;

    // True once the inventory exists; false while it is still loading.
    static bool IsInitialized(EngineContext& engine);
    static ZenkPlayer& Instance(EngineContext& engine);

    bool IsOwned(int id) const;
    bool isEquipped(int id) const;
    void OwnItem(int id);
    // Does not clear other equipped entries: one equipped item per main category is kept by
    // the item's own equip operation.
    void EquipItem(int id);
    void UnequipItem(CategoryMain categoryMain);
    void UnequipItem(int id);
    void ConsumeItem(int id);
    // The first equipped entry of that main category, in inventory order; null when none.
    const ZenkItemData* GetEquippedItem(CategoryMain categoryMain) const;

    // Entries in inventory order.
    std::vector<OwnedItem> ownedItems() const { return entries_; }
    const OwnedItem* entry(int id) const;

    // The stored form of a list of entries, and its reading. Reading stops at the first piece
    // with fewer than three fields (the empty piece after the last "|" ends every good text)
    // or whose fields are not decimal integers; `badPiece` then tells the latter.
    static std::string format(const std::vector<OwnedItem>& entries);
    struct Parsed {
        std::vector<OwnedItem> entries;
        std::string badPiece; // set when reading stopped at a piece that is not numbers
        bool malformed = false;
    };
    static Parsed parse(std::string_view text);

private:
    struct Key {
        explicit Key() = default;
    };

public:
    ZenkPlayer(Key, EngineContext& engine) : engine_(engine) {} // use Instance()

private:
    void LoadData();
    void SaveData() const;
    OwnedItem* find(int id);

    EngineContext& engine_;
    std::vector<OwnedItem> entries_;
    std::unordered_map<int, std::size_t> byId_;
};

} // namespace sb
