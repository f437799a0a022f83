#pragma once

#include "platform/context/EngineSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// The bottom of the engine: how every folder of it reaches the services of the engine it runs in.
// Nothing here includes another folder; each service is named, and a caller includes the header
// of the one it uses. The engine (engine/Engine.h) owns the services and fills this in.

namespace sb {

struct Time;
class Clock;
class Input;
class Log;
class Random;
class Registry;
class Resources;
class Scheduler;
class StoredSettings;
class Tweens;
class World;

namespace detail {
std::size_t nextClassStateId();
template <class T>
std::size_t classStateId() {
    static const std::size_t id = nextClassStateId();
    return id;
}
} // namespace detail

struct EngineOptions {
    std::filesystem::path contentDir;
    std::filesystem::path dataDir; // empty: stored settings in memory only
    std::uint64_t seed = 1;
    bool headless = true;
};

// The services of one engine: the scene graph, time, stored settings, resources, log, scheduler,
// tweens, the systems, and the class-wide state of game classes (classState<T>()), so a fresh
// engine starts from a clean world. Components reach it through Component::engine(); systems
// and services are handed a reference when they are made.
class EngineContext {
public:
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    const EngineOptions& options() const { return options_; }
    World& world() const { return *s_.world; }
    Time& time() const { return *s_.time; }
    Log& log() const { return *s_.log; }
    StoredSettings& settings() const { return *s_.settings; }
    Resources& resources() const { return *s_.resources; }
    Registry& registry() const { return *s_.registry; }
    Scheduler& scheduler() const { return *s_.scheduler; }
    Tweens& tweens() const { return *s_.tweens; }
    Random& random() const { return *s_.random; }
    Clock& clock() const { return *s_.clock; }
    Input& input() const { return *s_.input; }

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

    // The engine whose frame runs on this thread (else the most recently made one that still
    // exists), or null. Only for what has no object, component or reference to ask: everything
    // else is handed its context.
    static EngineContext* inUse() { return inUseSlot(); }

    // Another screen in front of the game, as a phone's full-screen ad is (Engine::setCovered
    // says what the game hears and how its frames run meanwhile).
    virtual void setCovered(bool covered) = 0;
    bool covered() const { return covered_; }

    // Makes sure pointer events are routed to the UI and to colliders (the UI event system
    // exists). Cameras and the physics world ask for it; the routing itself lives above them.
    void requestPointerRouting() {
        if (pointerRouting_) pointerRouting_();
    }

protected:
    struct Services {
        World* world = nullptr;
        Time* time = nullptr;
        Log* log = nullptr;
        StoredSettings* settings = nullptr;
        Resources* resources = nullptr;
        Registry* registry = nullptr;
        Scheduler* scheduler = nullptr;
        Tweens* tweens = nullptr;
        Random* random = nullptr;
        Clock* clock = nullptr;
        Input* input = nullptr;
    };

    // One per thread, so that a tool may run several headless games side by side.
    static EngineContext*& inUseSlot();

    explicit EngineContext(EngineOptions options) : options_(std::move(options)) {}
    virtual ~EngineContext();

    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder : HolderBase {
        T value{};
    };

    EngineOptions options_;
    Services s_;
    std::function<void()> pointerRouting_;
    bool covered_ = false;
    std::vector<std::unique_ptr<HolderBase>> classStates_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;
};

} // namespace sb
