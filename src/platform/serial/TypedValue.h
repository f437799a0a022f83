#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sb {

// A value that keeps its exact type through the binary files and into event documents: a 32-bit
// int stays a 32-bit int after a save and a load, a float stays a float.
using TypedValue = std::variant<std::int32_t, std::int64_t, float, double, std::string, bool>;

// Short name of the value's type ("int32", "int64", "float32", "float64", "string", "bool").
const char* typedValueTypeName(const TypedValue& value);

// String keys to typed values in the order the keys were first set. Setting a key that is already
// present replaces its value and keeps its place, which is what the event documents rely on.
// Lookups are linear: the maps this serves hold a handful of keys.
class ValueMap {
public:
    using Entry = std::pair<std::string, TypedValue>;

    void set(std::string_view key, TypedValue value);
    const TypedValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    bool erase(std::string_view key);
    // For loaders that have already made sure the key is new: skips the search.
    void appendNew(std::string_view key, TypedValue value) {
        entries_.emplace_back(std::string(key), std::move(value));
    }
    void clear() { entries_.clear(); }
    void reserve(std::size_t count) { entries_.reserve(count); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    friend bool operator==(const ValueMap&, const ValueMap&) = default;

private:
    std::vector<Entry> entries_;
};

} // namespace sb
