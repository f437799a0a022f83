#pragma once

#include "analytics/EventLogStore.h"

#include <mutex>
#include <utility>

namespace sb::client {

// The event log that the recorder appends to and the uploader sends from, behind one lock. Every
// use is one short critical section: nothing holds the lock across a request or a frame.
class EventStore {
public:
    template <class F>
    decltype(auto) with(F&& use) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::forward<F>(use)(log_);
    }

private:
    std::mutex mutex_;
    EventLogStore log_;
};

} // namespace sb::client
