#include "platform/context/EngineContext.h"

#include <atomic>

namespace sb {

std::size_t detail::nextClassStateId() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

EngineContext::~EngineContext() = default;

EngineContext*& EngineContext::inUseSlot() {
    // The engine in use. Not game state: it is how class-wide accessors reach the context.
    thread_local EngineContext* current = nullptr;
    return current;
}

} // namespace sb
