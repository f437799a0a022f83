#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace sb {

// What a routine waits for when it suspends.
enum class WaitKind { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame };

// A routine: a coroutine owned by a component and resumed by the engine's scheduler.
//   Routine fade() { co_await WaitSeconds{0.5f}; ...; co_await NextFrame{}; }
//   startRoutine(fade());
class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0.0;     // game or real time at which the wait is over
        std::int64_t frame = 0; // frame after which a NextFrame wait is over
        float seconds = 0.f;    // requested wait, turned into `until` by the scheduler
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    Handle release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
template <WaitKind K>
struct Wait {
    float seconds = 0.f;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = K;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};
} // namespace detail

// Waits this many seconds of game (scaled) time; stands still at time scale 0.
struct WaitSeconds : detail::Wait<WaitKind::GameSeconds> {
    explicit WaitSeconds(float s) : Wait{s} {}
};
// Waits this many seconds of real time, whatever the time scale.
struct WaitRealSeconds : detail::Wait<WaitKind::RealSeconds> {
    explicit WaitRealSeconds(float s) : Wait{s} {}
};
// Resumes after the next frame's per-frame hooks.
struct NextFrame : detail::Wait<WaitKind::NextFrame> {};
// Resumes at the end of this frame, after everything else, before destruction.
struct EndOfFrame : detail::Wait<WaitKind::EndOfFrame> {};

} // namespace sb
