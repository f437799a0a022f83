#include "platform/backend/web/BrowserStorage.h"
#include "platform/log/Log.h"
#include "platform/storage/StoredSettings.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <limits>

// The store's persistent copy in the browser: one localStorage item per settings file, holding
// every value as one JSON document, rewritten whole by each commit. setItem is synchronous and
// replaces the item at once, so a value whose setter returned is in storage (a reload, a closed
// tab or a killed renderer keeps it), and a commit is never half written. Floats keep their bits.
namespace sb {

namespace {

constexpr std::string_view kItemPrefix = "sandbag:settings:";
constexpr const char* kFormat = "sandbag-settings";
constexpr int kVersion = 1;

using json = nlohmann::json;

json encode(const StoredSettings::Value& v) {
    if (const int* i = std::get_if<int>(&v)) return json::array({0, *i});
    if (const float* f = std::get_if<float>(&v)) return json::array({1, std::bit_cast<std::uint32_t>(*f)});
    return json::array({2, std::get<std::string>(v)});
}

bool decode(const json& j, StoredSettings::Value& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer()) return false;
    const int kind = j[0].get<int>();
    if (kind == 0 && j[1].is_number_integer()) {
        const auto v = j[1].get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (kind == 1 && j[1].is_number_unsigned()) {
        const auto bits = j[1].get<std::uint64_t>();
        if (bits > std::numeric_limits<std::uint32_t>::max()) return false;
        out = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        return true;
    }
    if (kind == 2 && j[1].is_string()) {
        out = j[1].get<std::string>();
        return true;
    }
    return false;
}

} // namespace

struct StoredSettings::Store {
    std::string item;
};

void StoredSettings::StoreDeleter::operator()(Store* store) const {
    delete store;
}

StoredSettings::OpenResult StoredSettings::openFile(std::string& reason, bool readOnly) {
    const std::string item = std::string(kItemPrefix) + file_.string();
    std::string why;
    if (!readOnly && !web::storageAvailable(why)) {
        reason = "browser storage refused: " + why;
        return OpenResult::Failed;
    }
    std::map<std::string, Value, std::less<>> loaded;
    if (const auto text = web::storageGet(item)) {
        const json doc = json::parse(*text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) {
            reason = "not JSON";
            return OpenResult::Corrupt;
        }
        if (doc.value("format", "") != kFormat || doc.value("version", 0) != kVersion ||
            !doc.contains("values") || !doc["values"].is_object()) {
            reason = "not a settings store";
            return OpenResult::Corrupt;
        }
        for (const auto& [key, value] : doc["values"].items()) {
            Value v;
            if (!decode(value, v)) {
                reason = "malformed entry \"" + key + "\"";
                return OpenResult::Corrupt;
            }
            loaded.emplace(key, std::move(v));
        }
    }
    values_ = std::move(loaded);
    if (readOnly) return OpenResult::Ok;
    store_.reset(new Store{item});
    pending_.clear();
    return OpenResult::Ok;
}

bool StoredSettings::setAside(std::string& keptAs) {
    const std::string item = std::string(kItemPrefix) + file_.string();
    const auto text = web::storageGet(item);
    if (!text) {
        keptAs = "the item is gone";
        return false;
    }
    std::string target = item + ".corrupt-" + keptAsideStamp();
    for (int n = 2; web::storageGet(target); ++n) {
        if (n == 1000) {
            keptAs = "no free name";
            return false;
        }
        target = item + ".corrupt-" + keptAsideStamp() + "-" + std::to_string(n);
    }
    if (const std::string why = web::storageSet(target, *text); !why.empty()) {
        keptAs = why;
        return false;
    }
    web::storageRemove(item);
    keptAs = target;
    return true;
}

// Writes the whole document as it now is: the key's current value (or its absence) and every
// other value of this run, pending ones included.
bool StoredSettings::writeKey(const std::string&, std::string& reason) {
    json values = json::object();
    for (const auto& [k, v] : values_)
        values[k] = encode(v);
    const json doc = {{"format", kFormat}, {"version", kVersion}, {"values", std::move(values)}};
    reason = web::storageSet(store_->item, doc.dump(-1, ' ', false, json::error_handler_t::replace));
    return reason.empty();
}

// The document is rewritten whole by every write: one write keeps every key of the batch or none.
bool StoredSettings::writeKeysTogether(const std::set<std::string, std::less<>>& keys, std::string& reason) {
    return keys.empty() || writeKey(*keys.begin(), reason);
}

bool StoredSettings::eraseAllStored(std::string& reason) {
    const json doc = {{"format", kFormat}, {"version", kVersion}, {"values", json::object()}};
    reason = web::storageSet(store_->item, doc.dump());
    return reason.empty();
}

} // namespace sb
