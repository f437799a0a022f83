#pragma once

#include "platform/content/Registry.h"
#include "platform/content/Resources.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/storage/StoredSettings.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "platform/time/Time.h"
#include "platform/tween/Tweens.h"
#include "platform/util/Random.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace sb {

// A subsystem that the frame loop drives at fixed points (physics, particles, UI events,
// rendering, outside-library stand-ins). Systems are owned by the engine.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void beforeFrame() {}             // input phase, after pointer events were queued
    virtual void physicsStep(float /*dt*/) {} // after per-step hooks and kinematic moves
    virtual void afterFrameHooks() {}         // after routines (outside-library notifications)
    virtual void particleStep(float /*dt*/) {}
    virtual void endOfFrame() {}
    virtual void render() {}
    virtual void applicationFocus(bool /*focused*/) {} // after the components heard it
};

namespace detail {
std::size_t nextClassStateId();
template <class T>
std::size_t classStateId() {
    static const std::size_t id = nextClassStateId();
    return id;
}
} // namespace detail

// The engine context: owns the scene graph, time, stored settings, resources, log, scheduler,
// tweens and systems. Class-wide state of game classes lives here too (classState<T>()), so a
// fresh engine starts from a clean world.
class Engine {
public:
    struct Options {
        std::filesystem::path contentDir;
        std::filesystem::path dataDir; // empty: stored settings in memory only
        std::uint64_t seed = 1;
        bool headless = true;
    };

    explicit Engine(Options options);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // The engine in use; the most recently created one that still exists.
    static Engine& current();
    static Engine* currentOrNull();

    const Options& options() const { return options_; }
    World& world() { return *world_; }
    Time& time() { return time_; }
    Log& log() { return log_; }
    StoredSettings& settings() { return *settings_; }
    Resources& resources() { return resources_; }
    Registry& registry() { return registry_; }
    Scheduler& scheduler() { return *scheduler_; }
    Tweens& tweens() { return tweens_; }
    Random& random() { return random_; }
    Clock& clock() { return clock_; }
    Input& input() { return input_; }

    // Per-engine storage for what the game keeps class-wide (instances, shared counters).
    template <class T>
    T& classState() {
        const std::size_t id = detail::classStateId<T>();
        if (id >= classStates_.size()) classStates_.resize(id + 1);
        if (!classStates_[id]) classStates_[id] = std::make_unique<Holder<T>>();
        return static_cast<Holder<T>&>(*classStates_[id]).value;
    }

    template <class T>
    T& addSystem(std::unique_ptr<T> system) {
        T& ref = *system;
        systems_.push_back(std::move(system));
        return ref;
    }
    template <class T>
    T* system() const {
        for (const auto& s : systems_) {
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        }
        return nullptr;
    }

    // One frame of the loop, with this much real time elapsed since the last one.
    void frame(float realDelta);
    // Headless: n frames of a fixed 1/60 s.
    void runFrames(int n);
    static constexpr float kHeadlessStep = 1.f / 60.f;

    // Application notifications, delivered to every active and enabled component.
    void applicationPause(bool paused);
    void applicationFocus(bool focused);
    // Another screen in front of the game, as a phone's full-screen ad is: the game hears that it
    // lost focus and was paused, and while the screen stays its frames run without game time (no
    // physics step, no game-time wait runs down, nothing moves) and without touches, which go to
    // the screen in front; real time, the systems and the drawing go on. When it goes, the game
    // is resumed and gets focus back.
    void setCovered(bool covered);
    bool covered() const { return covered_; }
    void quit();
    bool quitRequested() const { return quitRequested_; }
    void requestQuit() { quitRequested_ = true; }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder : HolderBase {
        T value{};
    };

    Options options_;
    Engine* previous_ = nullptr;
    Log log_;
    Registry registry_;
    Resources resources_;
    std::unique_ptr<StoredSettings> settings_;
    Time time_;
    Clock clock_;
    Random random_;
    Input input_;
    Tweens tweens_;
    std::vector<std::unique_ptr<HolderBase>> classStates_;
    std::unique_ptr<Scheduler> scheduler_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::unique_ptr<World> world_;
    double physicsAccumulator_ = 0.0;
    bool covered_ = false;
    bool quitRequested_ = false;
    bool quitDelivered_ = false;
};

} // namespace sb
