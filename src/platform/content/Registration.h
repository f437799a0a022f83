/*
 * Turns typed member pointers into the type-erased closures held in TypeInfo, so that loading and
 * copying code can work on a void* without knowing the class. Registry::component and
 * Registry::record store a TypeInfo first and hand back a builder that points at the stored entry;
 * each chained call then adds to that entry directly, with no final commit step. The meaning of
 * the void* depends on the kind of type: a Component* for components, the object itself for
 * records and structs. Whoever calls the closures has to pass the matching one.
 */
#pragma once

// Builders that register component, record and struct types with their designer fields and
// bindable operations:
//
//   r.component<Knife>("Knife").field("speed", &Knife::speed).operation("Stop", &Knife::Stop);
//   r.record<LevelConfig>("LevelConfig").field("Stages", &LevelConfig::Stages);

#include "platform/content/Codecs.h"
#include "platform/scene/Component.h"

#include <string>
#include <typeindex>

namespace sb {

namespace detail {
// The member pointer is captured by value, and the codec is chosen here from the member's type T,
// so a field whose type has no usable FieldCodec fails to compile at its registration.
template <class Owner, class T>
FieldInfo makeField(std::string name, T Owner::*member, bool isComponent) {
    FieldInfo f;
    f.name = std::move(name);
    f.kind = FieldCodec<T>::kind();
    // For components `self` is the Component*, so casts go through Component to reach the
    // (possibly base) class that declares the member.
    auto owner = [isComponent](void* self) -> Owner* {
        (void)isComponent; // read only when Owner is a component
        // The compile-time test is needed because a static_cast from Component* to an unrelated
        // Owner would not compile, even in a branch that is not taken at run time.
        if constexpr (std::is_base_of_v<Component, Owner>) {
            if (isComponent) return static_cast<Owner*>(static_cast<Component*>(self));
        }
        return static_cast<Owner*>(self);
    };
    auto cowner = [isComponent](const void* self) -> const Owner* {
        (void)isComponent;
        if constexpr (std::is_base_of_v<Component, Owner>) {
            if (isComponent) return static_cast<const Owner*>(static_cast<const Component*>(self));
        }
        return static_cast<const Owner*>(self);
    };
    f.load = [member, owner](void* self, const json& j, LoadContext& ctx) {
        FieldCodec<T>::load(owner(self)->*member, j, ctx);
    };
    // Assignment comes first and leaves any references pointing into the source tree; remap then
    // redirects those that have a copy in ctx. Swapping the two steps would overwrite the remapped
    // references.
    f.copy = [member, owner, cowner](void* dst, const void* src, const CopyContext& ctx) {
        T& d = owner(dst)->*member;
        d = cowner(src)->*member;
        FieldCodec<T>::remap(d, ctx);
    };
    f.remap = [member, owner](void* self, const CopyContext& ctx) {
        FieldCodec<T>::remap(owner(self)->*member, ctx);
    };
    return f;
}

// Fn has to match one of the listed signatures exactly. A const member function is a different
// type and ends in the static_assert, and so does one inherited from a base, since its pointer
// type names the base instead of C. The std::get calls rely on the argument kind having been
// checked against op.arg, as Registry::callOperation does; a wrong kind would throw.
template <class C, class Fn>
OperationInfo makeOperation(std::string name, Fn fn) {
    OperationInfo op;
    op.name = std::move(name);
    if constexpr (std::is_same_v<Fn, void (C::*)()>) {
        op.arg = OpArgKind::None;
        op.call = [fn](Component& c, const OpArg&) { (static_cast<C&>(c).*fn)(); };
    } else if constexpr (std::is_same_v<Fn, void (C::*)(int)>) {
        op.arg = OpArgKind::Int;
        op.call = [fn](Component& c, const OpArg& a) { (static_cast<C&>(c).*fn)(std::get<int>(a)); };
    } else if constexpr (std::is_same_v<Fn, void (C::*)(float)>) {
        op.arg = OpArgKind::Float;
        op.call = [fn](Component& c, const OpArg& a) { (static_cast<C&>(c).*fn)(std::get<float>(a)); };
    } else if constexpr (std::is_same_v<Fn, void (C::*)(bool)>) {
        op.arg = OpArgKind::Bool;
        op.call = [fn](Component& c, const OpArg& a) { (static_cast<C&>(c).*fn)(std::get<bool>(a)); };
    } else if constexpr (std::is_same_v<Fn, void (C::*)(std::string)> ||
                         std::is_same_v<Fn, void (C::*)(const std::string&)> ||
                         std::is_same_v<Fn, void (C::*)(std::string_view)>) {
        op.arg = OpArgKind::String;
        op.call = [fn](Component& c, const OpArg& a) { (static_cast<C&>(c).*fn)(std::get<std::string>(a)); };
    } else {
        // The condition depends on Fn so that it fails only when this branch is instantiated, not
        // whenever the header is included.
        static_assert(sizeof(Fn) == 0, "operations take no argument or one int, float, bool or string");
    }
    return op;
}
} // namespace detail

// Holds a plain pointer to the registry's entry. It stays valid while further types are added,
// because the registry keeps each TypeInfo in its own allocation.
template <class C>
class ComponentBuilder {
public:
    explicit ComponentBuilder(TypeInfo& info) : info_(&info) {}

    template <class Owner, class T>
    ComponentBuilder& field(std::string name, T Owner::*member) {
        static_assert(std::is_base_of_v<Owner, C>);
        info_->fields.push_back(detail::makeField<Owner>(std::move(name), member, true));
        return *this;
    }
    template <class Fn>
    ComponentBuilder& operation(std::string name, Fn fn) {
        info_->operations.push_back(detail::makeOperation<C>(std::move(name), fn));
        return *this;
    }
    // Takes over the fields and operations registered for a base class.
    template <class Base>
    ComponentBuilder& inherits(const Registry& r) {
        static_assert(std::is_base_of_v<Base, C>);
        // The base has to be registered with its fields before this call: the lists are copied
        // now, and an unregistered base adds nothing. Base entries go in front, so base {a, b} and
        // own {c} give {a, b, c}. As lookup by name takes the first match, a base entry wins over
        // an own entry of the same name.
        if (const TypeInfo* b = r.find(std::type_index(typeid(Base)))) {
            info_->fields.insert(info_->fields.begin(), b->fields.begin(), b->fields.end());
            info_->operations.insert(info_->operations.begin(), b->operations.begin(), b->operations.end());
        }
        return *this;
    }
    // Components of this type are created after those with a lower order when a scene loads.
    ComponentBuilder& executionOrder(int order) {
        info_->executionOrder = order;
        return *this;
    }

private:
    TypeInfo* info_;
};

template <class T>
class StructBuilder {
public:
    explicit StructBuilder(TypeInfo& info) : info_(&info) {}

    template <class Owner, class M>
    StructBuilder& field(std::string name, M Owner::*member) {
        info_->fields.push_back(detail::makeField<Owner>(std::move(name), member, false));
        return *this;
    }
    // Runs after a record of this type was read from its file.
    StructBuilder& afterLoad(std::function<void(T&, const std::string& resourcePath)> fn) {
        // Restores the static type for the callback; self has to be an object made by this type's
        // makeStruct. A second afterLoad call replaces the first callback.
        info_->afterLoad = [fn = std::move(fn)](void* self, const std::string& path) {
            fn(*static_cast<T*>(self), path);
        };
        return *this;
    }

private:
    TypeInfo* info_;
};

template <class C>
ComponentBuilder<C> Registry::component(std::string name) {
    static_assert(std::is_base_of_v<Component, C>);
    TypeInfo info;
    info.name = std::move(name);
    info.type = std::type_index(typeid(C));
    info.isComponent = true;
    // Converting to Component here, where C is known, yields the pointer that the field closures
    // expect when they cast back from void*.
    info.makeComponent = [] { return std::static_pointer_cast<Component>(Component::make<C>()); };
    return ComponentBuilder<C>(add(std::move(info)));
}

template <class T>
StructBuilder<T> Registry::record(std::string name) {
    TypeInfo info;
    info.name = std::move(name);
    info.type = std::type_index(typeid(T));
    // The shared_ptr<void> keeps the deleter for T, so the object is destroyed properly although
    // its type is erased.
    info.makeStruct = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
    return StructBuilder<T>(add(std::move(info)));
}

template <class T>
StructBuilder<T> Registry::structType(std::string name) {
    return record<T>(std::move(name));
}

template <class E>
void Registry::enumType(std::string name, std::vector<std::pair<std::string, E>> values) {
    // Values are narrowed to int and keep their order. With {"Off", 0} and {"None", 0} both texts
    // read as 0, while nameOf(0) gives "Off", the first one listed.
    EnumInfo info;
    info.name = std::move(name);
    for (auto& [n, v] : values)
        info.values.emplace_back(n, static_cast<int>(v));
    addEnum(std::type_index(typeid(E)), std::move(info));
}

} // namespace sb
