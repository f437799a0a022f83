#pragma once

#include "platform/content/ContentError.h"
#include "platform/content/Registry.h"
#include "platform/scene/Ref.h"

#include <string>
#include <type_traits>

namespace sb {

class EngineContext;

// A call written in designer data: an operation that a component type registered as bindable,
// on a target object, with an optional fixed argument:
//
//   {"target": "UICanvas/FailedPanel/SkipButton", "op": "LevelManager.SkipLevel", "arg": 3}
//
// In scenes and templates the target is an object path; in records (which live outside any
// scene) it is the name of a scene object, looked up when the call is made. A binding whose
// type or operation does not exist, or whose argument does not fit, writes one error to the
// log (at load when it can be told then, otherwise at the first call) and does nothing.
//
// In an event that carries a value (a dropdown's new index), a binding written without "arg"
// whose operation takes a value of that kind receives the event's value instead.
struct MethodBinding {
    ObjRef target;
    std::string targetName; // records: scene object looked up by name at call time
    std::string typeName;
    std::string opName;
    OpArg arg;
    bool passesEventValue = false; // takes the raised event's value rather than `arg`
    std::string origin;            // file and JSON pointer, for error messages
    mutable bool reported = false; // its one error line was written

    std::string describe() const { return typeName + "." + opName; }
    // Calls the operation on the first component of the type on the target object of `engine`'s
    // world; `eventValue` is the raised event's value, if it has one.
    void invoke(EngineContext& engine, const OpArg& eventValue = {}) const;
};

// Where load-time binding problems go besides their log line, as content errors (file, JSON
// pointer of the binding, reason). Set through `EngineContext::classState<BindingProblemSink>()` by tools
// that check content; the game leaves it unset. The binding still loads either way.
struct BindingProblemSink {
    ContentErrors* errors = nullptr;
};

// The kind of value an event argument of type T hands to bindings (None when it cannot).
template <class T>
constexpr OpArgKind opArgKindOf() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, int>)
        return OpArgKind::Int;
    else if constexpr (std::is_same_v<U, float>)
        return OpArgKind::Float;
    else if constexpr (std::is_same_v<U, bool>)
        return OpArgKind::Bool;
    else if constexpr (std::is_same_v<U, std::string>)
        return OpArgKind::String;
    else
        return OpArgKind::None;
}

} // namespace sb
