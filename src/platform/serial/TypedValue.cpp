/*
 * Gives ValueMap its unique keys in first-set order by searching entries_ linearly, and names a
 * value's type.
 */
#include "platform/serial/TypedValue.h"

#include <algorithm>

namespace sb {

const char* typedValueTypeName(const TypedValue& value) {
    // The order must follow the variant's alternatives; the assertion checks only the number of
    // names.
    static constexpr const char* kNames[] = {"int32", "int64", "float32", "float64", "string", "bool"};
    static_assert(std::size(kNames) == std::variant_size_v<TypedValue>);
    return kNames[value.index()];
}

void ValueMap::set(std::string_view key, TypedValue value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::string(key), std::move(value));
}

const TypedValue* ValueMap::find(std::string_view key) const {
    for (const auto& entry : entries_) {
        // The pointer aims into the vector, so adding or erasing an entry can invalidate it.
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

bool ValueMap::erase(std::string_view key) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

} // namespace sb
