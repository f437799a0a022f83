#pragma once

#include "platform/ui/MethodBinding.h"

#include <functional>
#include <tuple>
#include <vector>

namespace sb {

// A list of listeners designers attach in data (bindings, each with its own fixed argument)
// that code may extend at run time. Raising it calls the bindings in their written order,
// then the code listeners in the order they were added. Listeners added or removed while it
// is being raised take effect from the next raise.
template <class... Args>
class BindableEvent {
public:
    using Listener = std::function<void(Args...)>;

    std::vector<MethodBinding> bindings;

    void addListener(Listener l) { listeners_.push_back(std::move(l)); }
    // Removes the code listeners; bindings written in data stay, as they are part of the content.
    void removeAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }
    std::size_t bindingCount() const { return bindings.size(); }

    // The bindings call into `engine`'s world.
    void invoke(EngineContext& engine, Args... args) const {
        const OpArg value = eventValue(args...);
        for (const MethodBinding& b : bindings)
            b.invoke(engine, value);
        const std::vector<Listener> snapshot = listeners_;
        for (const Listener& l : snapshot)
            l(args...);
    }

    // What a binding without its own argument receives: the first argument, when it is an int,
    // float, bool or string.
    static constexpr OpArgKind kValueKind = [] {
        if constexpr (sizeof...(Args) == 0) {
            return OpArgKind::None;
        } else {
            return opArgKindOf<std::tuple_element_t<0, std::tuple<Args...>>>();
        }
    }();

private:
    static OpArg eventValue(const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            return {};
        } else {
            const auto& first = std::get<0>(std::forward_as_tuple(args...));
            if constexpr (kValueKind == OpArgKind::None) {
                return {};
            } else {
                return OpArg(first);
            }
        }
    }

    std::vector<Listener> listeners_;
};

} // namespace sb
