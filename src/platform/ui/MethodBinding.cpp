/*
 * Turns bindings written as JSON into calls on components. Loading splits the text into type,
 * operation, target and argument and checks them against the registry; a malformed binding returns
 * early, while a well-formed one that cannot work is reported and still stored. Invoking looks up
 * type, operation, object and component afresh, fits the argument and makes the call inside the
 * world's guard. Both paths share the argument fitting and the binding's reported flag.
 */
#include "platform/ui/MethodBinding.h"

#include "platform/context/EngineContext.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/ui/UiCodecs.h"

#include <cmath>
#include <typeindex>

namespace sb {

namespace {

// The flag travels with the binding when the load stores it, so a problem logged at load is not
// logged again at the first call. It is mutable because invoke is const.
void reportOnce(const MethodBinding& b, EngineContext* e, const std::string& problem) {
    if (b.reported) return;
    b.reported = true;
    if (e) {
        e->log().error("UI binding '" + b.describe() + "'" + (b.origin.empty() ? "" : " (" + b.origin + ")") +
                       ": " + problem);
    }
}

// A problem that can be told at load: logged once, and handed to a content checker if one listens.
// A load is not handed its engine, so this asks for the one in use.
void reportAtLoad(const MethodBinding& b, const LoadContext& ctx, const std::string& problem) {
    // Checked here as well as in reportOnce, which sets the flag: without this test the sink would
    // also receive later problems of a binding that was already reported.
    if (b.reported) return;
    EngineContext* e = EngineContext::inUse();
    reportOnce(b, e, problem);
    if (!e) return;
    if (ContentErrors* sink = e->classState<BindingProblemSink>().errors)
        sink->push_back({ctx.file, ctx.pointer, "UI binding '" + b.describe() + "': " + problem});
}

// Fits the written argument to the operation's parameter; an error text when it cannot.
std::string fitArgument(OpArg& arg, OpArgKind want) {
    // The cast relies on OpArgKind listing its kinds in the same order as the alternatives of
    // OpArg.
    const auto given = static_cast<OpArgKind>(arg.index());
    if (given == want) return {};
    if (want == OpArgKind::Float && given == OpArgKind::Int) {
        arg = static_cast<float>(std::get<int>(arg));
        return {};
    }
    // Only a whole number passes as an int: 3.0 becomes 3, while 2.5 falls through to the error
    // text.
    if (want == OpArgKind::Int && given == OpArgKind::Float) {
        const float f = std::get<float>(arg);
        if (std::floor(f) == f) {
            arg = static_cast<int>(f);
            return {};
        }
    }
    return std::string("the operation takes ") + opArgKindName(want) + ", the binding gives " +
           opArgKindName(given);
}

// Stands in for an event value that does not exist yet at load, so only the kind is tested. The
// zero float is whole and fits an int operation; a fractional event value is refused later, when
// invoke fits the real one.
OpArg sampleOf(OpArgKind kind) {
    switch (kind) {
    case OpArgKind::Int:
        return 0;
    case OpArgKind::Float:
        return 0.f;
    case OpArgKind::Bool:
        return false;
    case OpArgKind::String:
        return std::string();
    case OpArgKind::None:
        break;
    }
    return {};
}

// Compares the exact dynamic type, so a component of a derived class does not match. With several
// of the type, the lowest index wins.
Component* componentOfType(GameObject& go, const TypeInfo& type) {
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        Component& c = go.component(i);
        if (std::type_index(typeid(c)) == type.type) return &c;
    }
    return nullptr;
}

} // namespace

void MethodBinding::invoke(EngineContext& engine, const OpArg& eventValue) const {
    EngineContext* e = &engine;
    const TypeInfo* type = e->registry().find(typeName);
    if (!type || !type->isComponent)
        return reportOnce(*this, e, "type '" + typeName + "' is not a registered component");
    const OperationInfo* op = type->operation(opName);
    if (!op) return reportOnce(*this, e, typeName + " has no bindable operation '" + opName + "'");
    GameObject* go = target.get();
    // The name is searched at each call and the result is not kept in the binding. The inactive
    // search runs only when the first one finds nothing.
    if (!go && !targetName.empty()) {
        go = e->world().find(targetName);
        if (!go) go = e->world().findIncludingInactive(targetName);
    }
    if (!go) {
        return reportOnce(*this, e,
                          targetName.empty() ? "the target object no longer exists"
                                             : "no scene object named '" + targetName + "'");
    }
    Component* c = componentOfType(*go, *type);
    if (!c) return reportOnce(*this, e, "object '" + go->name() + "' has no " + typeName + " component");
    // A copy, because fitArgument converts in place and neither the event's value nor the stored
    // argument may change.
    OpArg fitted = passesEventValue ? eventValue : arg;
    if (std::string err = fitArgument(fitted, op->arg); !err.empty()) return reportOnce(*this, e, err);
    e->world().guard(*c, "binding", [&] {
        std::string err;
        if (!e->registry().callOperation(*c, opName, fitted, &err)) reportOnce(*this, e, err);
    });
}

// The result is built in a local and moved to `out` on the last line, so each early return leaves
// `out` as it was. `eventValue` is the kind the event hands over, None when it carries nothing.
void loadMethodBinding(MethodBinding& out, const json& j, LoadContext& ctx, OpArgKind eventValue) {
    if (!j.is_object()) {
        return ctx.fail(
            "expected a binding {\"target\": ..., \"op\": \"Type.Operation\", \"arg\": ...}, found " +
            jsonTypeName(j));
    }
    MethodBinding b;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "target" && it.key() != "op" && it.key() != "arg") {
            // No return follows, so an unknown key does not stop the remaining keys from being
            // looked at.
            LoadContext::Scope s(ctx, it.key());
            ctx.fail("unknown key '" + it.key() + "' of a binding (target, op, arg)");
        }
    }
    {
        LoadContext::Scope s(ctx, "op");
        const auto op = j.find("op");
        const std::string text = op != j.end() && op->is_string() ? op->get<std::string>() : std::string();
        const auto dot = text.find('.');
        // Accepts exactly one dot with text on both sides: "LevelManager.SkipLevel" splits at
        // index 12, while ".SkipLevel", "LevelManager." and "A.B.C" are refused. A missing or
        // non-string op gave empty text, which has no dot and is refused too.
        if (dot == std::string::npos || dot == 0 || dot + 1 == text.size() ||
            text.find('.', dot + 1) != std::string::npos) {
            return ctx.fail("a binding needs \"op\": \"Type.Operation\"");
        }
        b.typeName = text.substr(0, dot);
        b.opName = text.substr(dot + 1);
    }
    {
        LoadContext::Scope s(ctx, "target");
        const auto t = j.find("target");
        if (t == j.end() || !t->is_string()) return ctx.fail("a binding needs a \"target\" object");
        // With a resolver the path becomes an object reference now; without one the name is kept
        // for invoke to look up.
        if (ctx.resolveObject) {
            GameObject* go = resolveObjectPath(*t, ctx);
            if (!go) return;
            b.target = ObjRef(go);
        } else {
            b.targetName = t->get<std::string>();
        }
    }
    if (const auto a = j.find("arg"); a != j.end()) {
        LoadContext::Scope s(ctx, "arg");
        if (a->is_boolean()) {
            b.arg = a->get<bool>();
        } else if (a->is_number_integer()) {
            // Read as 64 bits so the range test sees the real value: 3000000000 is above INT32_MAX
            // and is refused instead of wrapping to a negative int.
            const auto v = a->get<std::int64_t>();
            if (v < INT32_MIN || v > INT32_MAX)
                return ctx.fail("integer argument out of range: " + a->dump());
            b.arg = static_cast<int>(v);
        } else if (a->is_number()) {
            b.arg = a->get<float>();
        } else if (a->is_string()) {
            b.arg = a->get<std::string>();
        } else if (!a->is_null()) {
            // Arrays and objects end here. An explicit null is accepted and leaves the argument at
            // its default, the same as a missing key.
            return ctx.fail("a binding's argument is an int, a float, a string or a bool");
        }
    }
    // Must be set before the checks below, since the log line prints it.
    b.origin = ctx.file + " " + ctx.pointer;
    // Tell designers at load about what cannot work; the scene still loads.
    if (const TypeInfo* type = ctx.registry ? ctx.registry->find(b.typeName) : nullptr;
        !type || !type->isComponent) {
        reportAtLoad(b, ctx, "type '" + b.typeName + "' is not a registered component");
    } else if (const OperationInfo* op = type->operation(b.opName); !op) {
        reportAtLoad(b, ctx, b.typeName + " has no bindable operation '" + b.opName + "'");
    } else {
        // The contains test must come first, because indexing a const json object with a missing
        // key is not allowed. If the operation needs a value but the event has none, the flag
        // stays false and the empty argument is reported below.
        const bool noArg = !j.contains("arg") || j["arg"].is_null();
        b.passesEventValue = noArg && op->arg != OpArgKind::None && eventValue != OpArgKind::None;
        if (b.passesEventValue) {
            OpArg sample = sampleOf(eventValue);
            if (std::string err = fitArgument(sample, op->arg); !err.empty()) reportAtLoad(b, ctx, err);
        } else if (std::string err = fitArgument(b.arg, op->arg); !err.empty()) {
            // Reached with the stored argument already converted where it fits: a written 3 for a
            // float operation is kept as 3.0.
            reportAtLoad(b, ctx, err);
        }
    }
    out = std::move(b);
}

} // namespace sb
