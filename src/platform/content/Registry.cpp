/*
 * Keeps the lookup tables for registered types and enums, and drives field loading, field copying
 * and operation calls through the closures stored in them. Types are owned in registration order,
 * while the name and type maps only point at those entries, so the entries must keep their
 * addresses. Loading reports problems through the LoadContext and carries on, so one pass can
 * collect several errors; lookups answer a miss with null.
 */
#include "platform/content/Registry.h"

#include "platform/scene/Component.h"

#include <nlohmann/json.hpp>

#include <cxxabi.h>

namespace sb {

// Records the old pointer length before appending, so that the destructor can cut back to it;
// nested scopes must therefore end in reverse order. The escapes keep a key from being taken for
// several segments: "a/b~c" becomes "/a~1b~0c".
LoadContext::Scope::Scope(LoadContext& c, std::string_view segment) : ctx_(c), len_(c.pointer.size()) {
    c.pointer += '/';
    for (char ch : segment) {
        if (ch == '~') {
            c.pointer += "~0";
        } else if (ch == '/') {
            c.pointer += "~1";
        } else {
            c.pointer += ch;
        }
    }
}

// Array elements use the bare index: index 2 inside "/Stages" gives "/Stages/2".
LoadContext::Scope::Scope(LoadContext& c, std::size_t index) : ctx_(c), len_(c.pointer.size()) {
    c.pointer += '/';
    c.pointer += std::to_string(index);
}

const char* opArgKindName(OpArgKind kind) {
    switch (kind) {
    case OpArgKind::None:
        return "none";
    case OpArgKind::Int:
        return "int";
    case OpArgKind::Float:
        return "float";
    case OpArgKind::String:
        return "string";
    case OpArgKind::Bool:
        return "bool";
    }
    return "none";
}

// Matches case-sensitively. The result points into values and is valid only until that list
// changes.
const int* EnumInfo::find(std::string_view text) const {
    for (const auto& [n, v] : values) {
        if (n == text) return &v;
    }
    return nullptr;
}

const std::string* EnumInfo::nameOf(int value) const {
    for (const auto& [n, v] : values) {
        if (v == value) return &n;
    }
    return nullptr;
}

// The first match wins, so of two fields with the same name only the earlier can be loaded from
// JSON, while copyFields still runs both.
const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (const auto& f : fields) {
        if (f.name == n) return &f;
    }
    return nullptr;
}

const OperationInfo* TypeInfo::operation(std::string_view n) const {
    for (const auto& o : operations) {
        if (o.name == n) return &o;
    }
    return nullptr;
}

Registry::Registry() = default;
Registry::~Registry() = default;

TypeInfo& Registry::add(TypeInfo info) {
    auto it = byName_.find(info.name);
    if (it != byName_.end()) {
        // Registering twice (two engines in one process) replaces the entry in place.
        *it->second = std::move(info);
        byType_[it->second->type] = it->second;
        return *it->second;
    }
    types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
    // Taken from the stored entry because info has been moved from.
    TypeInfo* t = types_.back().get();
    byName_[t->name] = t;
    byType_[t->type] = t;
    return *t;
}

void Registry::addEnum(std::type_index type, EnumInfo info) {
    enums_[type] = std::move(info);
}

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const EnumInfo* Registry::findEnum(std::type_index type) const {
    auto it = enums_.find(type);
    return it == enums_.end() ? nullptr : &it->second;
}

const std::string& Registry::nameOf(const Component& c) const {
    const std::type_index t(typeid(c));
    if (const TypeInfo* info = find(t)) return info->name;
    // The function returns a reference, so a name made up for an unregistered type needs storage
    // that outlives the call. It is built once per type and then reused.
    auto& slot = cppNames_[t];
    if (!slot) {
        int status = 0;
        // __cxa_demangle returns malloc memory, hence std::free as the deleter. If it fails, the
        // raw type name is used.
        std::unique_ptr<char, void (*)(void*)> dem(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                                   std::free);
        std::string n = status == 0 && dem ? dem.get() : t.name();
        // Drops the qualifiers: "sb::Knife" becomes "Knife".
        if (auto pos = n.rfind("::"); pos != std::string::npos) n = n.substr(pos + 2);
        slot = std::make_unique<std::string>(std::move(n));
    }
    return *slot;
}

std::vector<const TypeInfo*> Registry::types() const {
    std::vector<const TypeInfo*> out;
    for (const auto& t : types_)
        out.push_back(t.get());
    return out;
}

bool Registry::callOperation(Component& c, std::string_view op, const OpArg& arg, std::string* error) const {
    const TypeInfo* info = find(std::type_index(typeid(c)));
    const OperationInfo* o = info ? info->operation(op) : nullptr;
    if (!o) {
        if (error) *error = "type " + nameOf(c) + " has no operation '" + std::string(op) + "'";
        return false;
    }
    // The variant index is read as an OpArgKind, so both lists must keep the same order: float is
    // alternative 2 and Float is 2. Nothing is converted; an int given to a float operation is
    // refused.
    const OpArgKind given = static_cast<OpArgKind>(arg.index());
    if (given != o->arg) {
        if (error) {
            *error = "operation " + nameOf(c) + "." + o->name + " takes " + opArgKindName(o->arg) +
                     ", given " + opArgKindName(given);
        }
        return false;
    }
    o->call(c, arg);
    return true;
}

void loadFields(const TypeInfo& type, void* self, const nlohmann::json& object, LoadContext& ctx,
                std::initializer_list<std::string_view> reserved) {
    // Walks the keys present in the JSON, so a field that is absent keeps the value the object
    // already had. nlohmann::json sorts object keys by default, so fields load in key order, not
    // in registration order.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        bool skip = false;
        for (auto r : reserved)
            skip = skip || r == key;
        if (skip) continue;
        // Opened before the lookup so that both the unknown-field error and errors from the
        // field's own loader name this key.
        LoadContext::Scope s(ctx, key);
        const FieldInfo* f = type.field(key);
        if (!f) {
            ctx.fail("unknown field '" + key + "' of " + type.name);
            continue;
        }
        f->load(self, it.value(), ctx);
    }
}

void copyFields(const TypeInfo& type, void* dst, const void* src, const CopyContext& ctx) {
    for (const auto& f : type.fields)
        f.copy(dst, src, ctx);
}

} // namespace sb
