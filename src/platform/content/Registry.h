#pragma once

#include "platform/content/ContentError.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

namespace sb {

class Component;
class GameObject;
class Resources;
class Registry;

// State of one load: where we are (file, JSON pointer), the errors so far, and how object
// paths are resolved (relative to the template root; none inside records).
struct LoadContext {
    Resources* resources = nullptr;
    Registry* registry = nullptr;
    std::string file;
    ContentErrors* errors = nullptr;
    std::string pointer;
    std::function<GameObject*(std::string_view path)> resolveObject;

    void fail(std::string message) { errors->push_back({file, pointer, std::move(message)}); }

    // Appends one JSON pointer segment for the life of the scope.
    class Scope {
    public:
        Scope(LoadContext& c, std::string_view segment);
        Scope(LoadContext& c, std::size_t index);
        ~Scope() { ctx_.pointer.resize(len_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LoadContext& ctx_;
        std::size_t len_;
    };
};

// Maps objects and components of a copied tree to their copies, so that references inside
// the copy point into it.
struct CopyContext {
    const Registry* registry = nullptr;
    std::unordered_map<const GameObject*, GameObject*> objects;
    std::unordered_map<const Component*, Component*> components;

    GameObject* remap(GameObject* go) const {
        auto it = objects.find(go);
        return it == objects.end() ? go : it->second;
    }
    Component* remap(Component* c) const {
        auto it = components.find(c);
        return it == components.end() ? c : it->second;
    }
};

// One designer field of a component or record type. `self` is the Component* of a component
// (as void*), or the record/struct itself.
struct FieldInfo {
    std::string name;
    std::string kind;
    std::function<void(void* self, const nlohmann::json& value, LoadContext& ctx)> load;
    std::function<void(void* dst, const void* src, const CopyContext& ctx)> copy;
    std::function<void(void* self, const CopyContext& ctx)> remap; // after a plain copy of a struct
};

// Argument of a bindable operation.
using OpArg = std::variant<std::monostate, int, float, std::string, bool>;
enum class OpArgKind { None, Int, Float, String, Bool };
const char* opArgKindName(OpArgKind kind);

struct OperationInfo {
    std::string name;
    OpArgKind arg = OpArgKind::None;
    std::function<void(Component&, const OpArg&)> call;
};

struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, int>> values;
    const int* find(std::string_view text) const;
    const std::string* nameOf(int value) const;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    bool isComponent = false;
    int executionOrder = 0;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    std::function<std::shared_ptr<Component>()> makeComponent;
    std::function<std::shared_ptr<void>()> makeStruct;
    std::function<void(void* self, const std::string& resourcePath)> afterLoad;

    const FieldInfo* field(std::string_view n) const;
    const OperationInfo* operation(std::string_view n) const;
};

template <class C>
class ComponentBuilder;
template <class T>
class StructBuilder;

// The one table of component, record and struct types the content may name. Each folder
// registers its types in one explicit function (registerPlatformTypes, registerCoreTypes, ...).
class Registry {
public:
    Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry();

    // Builders live in Registration.h, so that only registration code pulls in the codecs.
    template <class C>
    ComponentBuilder<C> component(std::string name);
    template <class T>
    StructBuilder<T> record(std::string name);
    template <class T>
    StructBuilder<T> structType(std::string name);
    template <class E>
    void enumType(std::string name, std::vector<std::pair<std::string, E>> values);

    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    const EnumInfo* findEnum(std::type_index type) const;
    const std::string& nameOf(const Component& c) const; // registered name or the C++ name
    std::vector<const TypeInfo*> types() const;

    // Calls a registered operation on a component; false (and a message) when it is missing
    // or the argument does not fit.
    bool callOperation(Component& c, std::string_view op, const OpArg& arg,
                       std::string* error = nullptr) const;

    TypeInfo& add(TypeInfo info);
    void addEnum(std::type_index type, EnumInfo info);

private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::string, TypeInfo*> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
    std::unordered_map<std::type_index, EnumInfo> enums_;
    mutable std::unordered_map<std::type_index, std::unique_ptr<std::string>> cppNames_;
};

// Reads designer fields from JSON into an object of a registered type (all keys must be
// fields, except those listed in `reserved`).
void loadFields(const TypeInfo& type, void* self, const nlohmann::json& object, LoadContext& ctx,
                std::initializer_list<std::string_view> reserved);
void copyFields(const TypeInfo& type, void* dst, const void* src, const CopyContext& ctx);

} // namespace sb
