#pragma once

// How bindings and bindable events are read from designer data. Included by registration code.

#include "platform/content/Codecs.h"
#include "platform/ui/BindableEvent.h"
#include "platform/ui/MethodBinding.h"

namespace sb {

// Reads one binding; `eventValue` is the kind of value the event it belongs to carries.
void loadMethodBinding(MethodBinding& out, const json& j, LoadContext& ctx, OpArgKind eventValue);

template <>
struct FieldCodec<MethodBinding> {
    static std::string kind() { return "method binding"; }
    static void load(MethodBinding& out, const json& j, LoadContext& ctx) {
        loadMethodBinding(out, j, ctx, OpArgKind::None);
    }
    static void remap(MethodBinding& b, const CopyContext& ctx) {
        if (b.target) b.target = ObjRef(ctx.remap(b.target.get()));
    }
};

template <class... Args>
struct FieldCodec<BindableEvent<Args...>> {
    static std::string kind() { return "list of method bindings"; }
    static void load(BindableEvent<Args...>& out, const json& j, LoadContext& ctx) {
        if (!j.is_array()) return ctx.fail("expected an array of bindings, found " + jsonTypeName(j));
        std::vector<MethodBinding> v(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            LoadContext::Scope s(ctx, i);
            loadMethodBinding(v[i], j[i], ctx, BindableEvent<Args...>::kValueKind);
        }
        out.bindings = std::move(v);
    }
    // A copy takes the bindings written in data; listeners added by code stay with the original.
    static void remap(BindableEvent<Args...>& e, const CopyContext& ctx) {
        FieldCodec<std::vector<MethodBinding>>::remap(e.bindings, ctx);
        e.removeAllListeners();
    }
};

} // namespace sb
