/*
 * Keeps the owned items as a list in memory, with a map from id to list position, and mirrors the
 * list into one stored string. The first Instance call parses that string, runs the equip
 * operation of entries marked as equipped, and only then publishes the inventory. Later changes go
 * through the public operations, which save at once. After loading, entries are appended and not
 * removed or reordered, so the positions in the map stay right.
 */
#include "store/ZenkPlayer.h"

#include "core/StoredKeys.h"
#include "platform/context/EngineContext.h"
#include "platform/storage/StoredSettings.h"
#include "store/ZenkItems.h"
#include "store/ZenkStoreLog.h"

#include <charconv>

namespace sb {

namespace {
struct ZenkPlayerState {
    std::unique_ptr<ZenkPlayer> instance;
    // The inventory while it loads: a listener of a load-time equip that asks for the
    // inventory gets this one instead of starting a second load.
    std::unique_ptr<ZenkPlayer> building;
};

ZenkPlayerState& state(EngineContext& engine) {
    return engine.classState<ZenkPlayerState>();
}

// Keeps empty pieces: "a|b|" gives "a", "b" and an empty piece, and an empty text gives one empty
// piece. The views point into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool parseInt(std::string_view s, int& out) {
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out);
    // The whole field has to be consumed, so "12x" is refused, and so is a number too large for
    // int.
    return ec == std::errc() && ptr == end;
}
} // namespace

bool ZenkPlayer::IsInitialized(EngineContext& engine) {
    return state(engine).instance != nullptr;
}

ZenkPlayer& ZenkPlayer::Instance(EngineContext& engine) {
    ZenkPlayerState& s = state(engine);
    if (s.instance) return *s.instance;
    if (s.building) return *s.building;
    // The object is stored in building before LoadData runs, because loading can call back into
    // Instance. IsInitialized looks at instance alone and stays false until the move below.
    s.building = std::make_unique<ZenkPlayer>(Key{}, engine);
    s.building->LoadData();
    storeInfo(engine.log(), "Player initialized.");
    s.instance = std::move(s.building);
    return *s.instance;
}

// Item 7 equipped with amount 1 and item 12 unequipped with amount 3 give "7:1:1|12:0:3|".
std::string ZenkPlayer::format(const std::vector<OwnedItem>& entries) {
    std::string out;
    for (const OwnedItem& e : entries) {
        out += std::to_string(e.itemID);
        out += e.isEquipped ? ":1:" : ":0:";
        out += std::to_string(e.amount);
        out += '|';
    }
    return out;
}

ZenkPlayer::Parsed ZenkPlayer::parse(std::string_view text) {
    Parsed result;
    for (std::string_view piece : split(text, '|')) {
        const auto fields = split(piece, ':');
        // This is the normal end of the text, so it is not marked as malformed. Fields beyond the
        // third are ignored.
        if (fields.size() < 3) break;
        int id = 0;
        int equipped = 0;
        int amount = 0;
        if (!parseInt(fields[0], id) || !parseInt(fields[1], equipped) || !parseInt(fields[2], amount)) {
            result.malformed = true;
            result.badPiece = std::string(piece);
            break;
        }
        // Just the value 1 means equipped; another number is read as not equipped.
        result.entries.emplace_back(id, equipped == 1, amount);
    }
    return result;
}

void ZenkPlayer::LoadData() {
    entries_.clear();
    byId_.clear();
    StoredSettings& settings = engine_.settings();
    if (!settings.hasKey(StoredKey::ZenkStorePlayerData)) return;
    const Parsed parsed = parse(settings.getString(StoredKey::ZenkStorePlayerData));
    if (parsed.malformed) {
        storeError(engine_.log(), "Stored inventory piece '" + parsed.badPiece +
                                      "' is not three decimal numbers; the entries after it are not loaded.");
    }
    for (const OwnedItem& e : parsed.entries) {
        // The test comes before the equip below, so a repeated entry does not run the equip
        // operation again.
        if (byId_.contains(e.itemID)) continue; // a repeated id keeps its first entry
        if (e.isEquipped) {
            // The inventory is not published yet, so this only raises the item's onEquip.
            if (const ZenkItemData* item = ZenkItems::Instance(engine_).GetItemByID(e.itemID))
                item->Use(engine_);
        }
        byId_.emplace(e.itemID, entries_.size());
        entries_.push_back(e);
    }
}

void ZenkPlayer::SaveData() const {
    engine_.settings().setString(StoredKey::ZenkStorePlayerData, format(entries_));
}

// The pointer is good only until an entry is appended, since growth can move the vector's storage.
OwnedItem* ZenkPlayer::find(int id) {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &entries_[it->second];
}

const OwnedItem* ZenkPlayer::entry(int id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &entries_[it->second];
}

bool ZenkPlayer::IsOwned(int id) const {
    return byId_.contains(id);
}

bool ZenkPlayer::isEquipped(int id) const {
    const OwnedItem* e = entry(id);
    return e && e->isEquipped;
}

void ZenkPlayer::OwnItem(int id) {
    // Owning an item again changes nothing: the amount is not raised and no save is made.
    if (IsOwned(id)) return;
    byId_.emplace(id, entries_.size());
    entries_.emplace_back(id, false, 1);
    SaveData();
}

void ZenkPlayer::EquipItem(int id) {
    if (OwnedItem* e = find(id)) {
        e->isEquipped = true;
        SaveData();
    }
}

void ZenkPlayer::UnequipItem(CategoryMain categoryMain) {
    if (const ZenkItemData* item = GetEquippedItem(categoryMain)) UnequipItem(item->itemID);
}

void ZenkPlayer::UnequipItem(int id) {
    if (OwnedItem* e = find(id)) {
        e->isEquipped = false;
        SaveData();
    }
}

void ZenkPlayer::ConsumeItem(int id) {
    OwnedItem* e = find(id);
    // The amount stops at 0 and the entry remains, so a used-up item still counts as owned.
    if (e && e->amount > 0) {
        --e->amount;
        SaveData();
    }
}

const ZenkItemData* ZenkPlayer::GetEquippedItem(CategoryMain categoryMain) const {
    const ZenkItems& items = ZenkItems::Instance(engine_);
    for (const OwnedItem& e : entries_) {
        if (!e.isEquipped) continue;
        // Stored ids may no longer be in the catalogue, so this uses the lookup that logs nothing
        // and passes over them.
        const ZenkItemData* item = items.FindItemByID(e.itemID);
        if (item && item->categoryMain() == categoryMain) return item;
    }
    return nullptr;
}

} // namespace sb
