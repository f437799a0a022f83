/*
 * Gives each supported field type a codec of three static functions: kind names the type in words,
 * load turns JSON into the value, and remap redirects references after an object was copied.
 * Codecs nest: a list uses its element's codec, and a registered struct goes through the registry
 * to its own fields. Loaders report a mismatch to the load context and return. Types that hold no
 * scene reference have an empty remap, so callers can run it on a field without knowing its type.
 */
#pragma once

// How each kind of designer field is read from JSON and fixed up after a copy. Included by
// registration code and the loaders only.

#include "platform/content/Prefab.h"
#include "platform/content/Registry.h"
#include "platform/content/Resources.h"
#include "platform/scene/Ref.h"
#include "platform/util/Color.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace sb {

using json = nlohmann::json;

std::string jsonTypeName(const json& j);

// The primary template has no definition, so using a field type that matches none of the
// specialisations fails at compile time.
template <class T, class Enable = void>
struct FieldCodec; // specialised below; registered structs and enums use the registry

// Bool is arithmetic in C++ but has its own codec, which takes JSON booleans and no numbers.
template <class T>
concept Arithmetic = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

template <>
struct FieldCodec<bool> {
    static std::string kind() { return "bool"; }
    static void load(bool& out, const json& j, LoadContext& ctx) {
        if (!j.is_boolean()) return ctx.fail("expected a bool, found " + jsonTypeName(j));
        out = j.get<bool>();
    }
    static void remap(bool&, const CopyContext&) {}
};

template <Arithmetic T>
struct FieldCodec<T> {
    static std::string kind() { return std::is_integral_v<T> ? "int" : "float"; }
    static void load(T& out, const json& j, LoadContext& ctx) {
        if constexpr (std::is_integral_v<T>) {
            // A number written with a fraction or exponent parses as floating point even when it
            // is whole: 3.0 and 1e3 are accepted as 3 and 1000, while 3.5 is an error.
            if (j.is_number_float()) {
                const double d = j.get<double>();
                if (std::floor(d) != d) return ctx.fail("expected an integer, found " + j.dump());
                // The range is tested before the cast, because converting a double that does not
                // fit the integer type is undefined. For an 8-bit unsigned field 255.0 loads and
                // 256.0 fails.
                if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
                    d > static_cast<double>(std::numeric_limits<T>::max()))
                    return ctx.fail("integer out of range: " + j.dump());
                out = static_cast<T>(d);
                return;
            }
            if (j.is_number_integer()) {
                // The JSON library's parser stores non-negative integers as unsigned. Reading them
                // as uint64 keeps values above the int64 maximum intact until they are compared
                // with the field's own limit.
                if (j.is_number_unsigned()) {
                    const auto u = j.get<std::uint64_t>();
                    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                        return ctx.fail("integer out of range: " + j.dump());
                    out = static_cast<T>(u);
                    return;
                }
                const auto v = j.get<std::int64_t>();
                // The upper limit is compared as unsigned because the maximum of a 64-bit unsigned
                // field does not fit int64. The v > 0 test keeps negative values out of that
                // comparison, where -5 would turn into a huge number. For an unsigned field the
                // lower limit is 0, so -1 fails.
                if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    (v > 0 && static_cast<std::uint64_t>(v) >
                                  static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                    return ctx.fail("integer out of range: " + j.dump());
                out = static_cast<T>(v);
                return;
            }
            return ctx.fail("expected an integer, found " + jsonTypeName(j));
        } else {
            // Integers are welcome too: 2 loads as 2.0.
            if (!j.is_number()) return ctx.fail("expected a number, found " + jsonTypeName(j));
            out = static_cast<T>(j.get<double>());
        }
    }
    static void remap(T&, const CopyContext&) {}
};

template <>
struct FieldCodec<std::string> {
    static std::string kind() { return "string"; }
    static void load(std::string& out, const json& j, LoadContext& ctx) {
        if (!j.is_string()) return ctx.fail("expected a string, found " + jsonTypeName(j));
        out = j.get<std::string>();
    }
    static void remap(std::string&, const CopyContext&) {}
};

namespace detail {
// Reads exactly N numbers into a temporary and assigns it at the end, so after a failure the
// target still has its earlier value. V must be indexable and have at least N components.
template <int N, class V>
void loadVector(V& out, const json& j, LoadContext& ctx) {
    if (!j.is_array() || j.size() != static_cast<std::size_t>(N)) {
        return ctx.fail("expected an array of " + std::to_string(N) + " numbers, found " + jsonTypeName(j));
    }
    V v{};
    for (int i = 0; i < N; ++i) {
        if (!j[static_cast<std::size_t>(i)].is_number()) return ctx.fail("expected numbers in the array");
        v[i] = j[static_cast<std::size_t>(i)].get<float>();
    }
    out = v;
}
} // namespace detail

template <>
struct FieldCodec<glm::vec2> {
    static std::string kind() { return "vec2"; }
    static void load(glm::vec2& out, const json& j, LoadContext& ctx) { detail::loadVector<2>(out, j, ctx); }
    static void remap(glm::vec2&, const CopyContext&) {}
};
template <>
struct FieldCodec<glm::vec3> {
    static std::string kind() { return "vec3"; }
    static void load(glm::vec3& out, const json& j, LoadContext& ctx) { detail::loadVector<3>(out, j, ctx); }
    static void remap(glm::vec3&, const CopyContext&) {}
};
template <>
struct FieldCodec<glm::vec4> {
    static std::string kind() { return "vec4"; }
    static void load(glm::vec4& out, const json& j, LoadContext& ctx) { detail::loadVector<4>(out, j, ctx); }
    static void remap(glm::vec4&, const CopyContext&) {}
};
// Rotations are written as Euler degrees [x, y, z].
template <>
struct FieldCodec<glm::quat> {
    static std::string kind() { return "rotation (Euler degrees)"; }
    static void load(glm::quat& out, const json& j, LoadContext& ctx);
    static void remap(glm::quat&, const CopyContext&) {}
};

template <>
struct FieldCodec<Color> {
    static std::string kind() { return "colour"; }
    static void load(Color& out, const json& j, LoadContext& ctx);
    static void remap(Color&, const CopyContext&) {}
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static std::string kind() { return "list of " + FieldCodec<T>::kind(); }
    static void load(std::vector<T>& out, const json& j, LoadContext& ctx) {
        if (!j.is_array()) return ctx.fail("expected an array, found " + jsonTypeName(j));
        std::vector<T> v;
        v.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            // Adds the index to the context's position while this element loads, so that an error
            // names the element and not just the list.
            LoadContext::Scope s(ctx, i);
            T item{};
            FieldCodec<T>::load(item, j[i], ctx);
            // An element that failed to load is still added, which keeps later elements at their
            // JSON index and lets their errors be reported in the same pass.
            v.push_back(std::move(item));
        }
        // The JSON list replaces the previous contents; nothing is merged or appended.
        out = std::move(v);
    }
    static void remap(std::vector<T>& v, const CopyContext& ctx) {
        for (auto& item : v)
            FieldCodec<T>::remap(item, ctx);
    }
};

GameObject* resolveObjectPath(const json& j, LoadContext& ctx);

template <>
struct FieldCodec<ObjRef> {
    static std::string kind() { return "object path"; }
    static void load(ObjRef& out, const json& j, LoadContext& ctx) {
        if (j.is_null()) {
            out = ObjRef();
            return;
        }
        // A path that does not resolve has already been reported and leaves the reference null,
        // replacing any earlier value.
        out = ObjRef(resolveObjectPath(j, ctx));
    }
    static void remap(ObjRef& r, const CopyContext& ctx) { r = ObjRef(ctx.remap(r.get())); }
};

template <class T>
struct FieldCodec<CompRef<T>> {
    static std::string kind() { return "component path"; }
    static void load(CompRef<T>& out, const json& j, LoadContext& ctx) {
        if (j.is_null()) {
            out = CompRef<T>();
            return;
        }
        GameObject* go = resolveObjectPath(j, ctx);
        // resolveObjectPath has reported the problem. Unlike an object reference, the field keeps
        // its earlier value here.
        if (!go) return;
        T* c = go->getComponent<T>();
        // Reading the path as a string cannot throw at this point, since a non-null object means
        // that j was a string.
        if (!c) return ctx.fail("object '" + j.get<std::string>() + "' has no component of the field's type");
        out = CompRef<T>(c);
    }
    static void remap(CompRef<T>& r, const CopyContext& ctx) {
        if (T* c = r.get()) {
            // The cast to Component selects the component form of remap. The cast back to T is
            // unchecked, so remap has to answer with a component of the same type.
            r = CompRef<T>(static_cast<T*>(ctx.remap(static_cast<Component*>(c))));
        }
    }
};

// Transforms are referenced like objects.
template <>
struct FieldCodec<Transform*> {
    static std::string kind() { return "object path"; }
    static void load(Transform*& out, const json& j, LoadContext& ctx) {
        if (j.is_null()) {
            out = nullptr;
            return;
        }
        GameObject* go = resolveObjectPath(j, ctx);
        out = go ? &go->transform() : nullptr;
    }
    static void remap(Transform*& t, const CopyContext& ctx) {
        // The result is dereferenced directly, so remap must return an object for every non-null
        // one it is given.
        if (t) t = &ctx.remap(&t->gameObject())->transform();
    }
};

template <>
struct FieldCodec<TemplateRef> {
    static std::string kind() { return "template path"; }
    static void load(TemplateRef& out, const json& j, LoadContext& ctx);
    static void remap(TemplateRef&, const CopyContext&) {}
};

template <class T>
struct FieldCodec<RecordRef<T>> {
    static std::string kind() { return "record path"; }
    static void load(RecordRef<T>& out, const json& j, LoadContext& ctx) {
        if (j.is_null()) {
            out = RecordRef<T>();
            return;
        }
        if (!j.is_string()) return ctx.fail("expected a record path, found " + jsonTypeName(j));
        out.path = j.get<std::string>();
        // The path is already stored, so it remains in the field even if no record comes back.
        out.record = ctx.resources->load<T>(out.path, &ctx);
    }
    // The record is obtained from the resources by path and is not part of the copied objects, so
    // a copy goes on using the same one.
    static void remap(RecordRef<T>&, const CopyContext&) {}
};

template <class E>
requires std::is_enum_v<E>
struct FieldCodec<E> {
    static std::string kind() { return "enum"; }
    static void load(E& out, const json& j, LoadContext& ctx) {
        // Looked up before the value is examined, so an unregistered enum is an error even when
        // the JSON holds a number.
        const EnumInfo* info = ctx.registry->findEnum(typeid(E));
        if (!info) return ctx.fail("enumeration type is not registered");
        if (j.is_number_integer()) {
            // An integer is taken as the raw value; only names go through the registered list.
            out = static_cast<E>(j.get<int>());
            return;
        }
        if (!j.is_string()) return ctx.fail("expected an enumeration name, found " + jsonTypeName(j));
        // A pointer, because 0 can be a proper enum value and null has to mean an unknown name.
        const int* v = info->find(j.get<std::string>());
        if (!v) return ctx.fail("'" + j.get<std::string>() + "' is not a value of " + info->name);
        out = static_cast<E>(*v);
    }
    static void remap(E&, const CopyContext&) {}
};

// Registered plain structs (records nested in records, joint entries, ...).
template <class T>
requires std::is_class_v<T>
struct FieldCodec<T> {
    // Strings, lists and references are classes too, but their own codecs above are more
    // specialised and win over this one.
    static std::string kind() { return "object"; }
    static void load(T& out, const json& j, LoadContext& ctx) {
        const TypeInfo* info = ctx.registry->find(std::type_index(typeid(T)));
        if (!info) return ctx.fail("type is not registered");
        if (!j.is_object()) return ctx.fail("expected an object, found " + jsonTypeName(j));
        loadFields(*info, &out, j, ctx, {});
    }
    static void remap(T& v, const CopyContext& ctx) {
        // There is no error list during a copy, so without a registry or a registration the struct
        // is left as it was copied.
        const TypeInfo* info = ctx.registry ? ctx.registry->find(std::type_index(typeid(T))) : nullptr;
        if (!info) return;
        // References inside the struct were copied by value and may still point into the source
        // object; each field's own remap redirects them, down through nested structs and lists.
        for (const FieldInfo& f : info->fields)
            f.remap(&v, ctx);
    }
};

} // namespace sb
