#pragma once

#include "platform/time/Routine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class Component;
struct Time;

// Runs the routines and delayed calls of components. Entries belong to a component and are
// dropped when it stops them, or when its object is deactivated or destroyed.
class Scheduler {
public:
    // Runs one step of an owner's routine or delayed call inside the engine's failure guard.
    using Guard = std::function<void(Component& owner, const char* what, const std::function<void()>& step)>;

    Scheduler(const Time& time, Guard guard) : time_(&time), guard_(std::move(guard)) {}
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    // Runs the routine at once up to its first wait.
    void start(Component& owner, Routine routine);
    void invoke(Component& owner, std::function<void()> fn, float delay, std::string_view tag);
    void cancelInvoke(const Component& owner, std::string_view tag);
    bool isInvoking(const Component& owner, std::string_view tag) const;
    void stopAll(const Component& owner);

    // After the per-frame hooks: resumes routines and delayed calls whose wait is over.
    void runDue();
    // At the end of the frame.
    void runEndOfFrame();

    std::size_t activeCount() const;
    void clear();

private:
    struct Entry {
        Component* owner = nullptr;
        Routine::Handle routine;    // either a routine ...
        std::function<void()> call; // ... or a delayed call
        std::string tag;
        WaitKind kind = WaitKind::None;
        double until = 0.0;
        std::int64_t frame = 0; // frame in which the wait began
        bool done = false;
    };
    void resume(Entry& e);
    void schedule(Entry& e); // reads the routine's wait into the entry, or finishes it
    bool due(const Entry& e) const;
    void finish(Entry& e);
    void compact();

    const Time* time_;
    Guard guard_;
    std::vector<Entry> entries_;
    int walking_ = 0;
};

} // namespace sb
