#pragma once

#include "platform/input/Pointer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sb {

class GameObject;
class Transform;
class Collider;
class Routine;
class World;
class EngineContext;
struct Time;
class Input;
class Log;
class Random;
class Resources;
class StoredSettings;
class Tweens;

// Base of every behaviour attached to a scene object. The engine calls the hooks below in the
// documented frame order; an exception escaping a hook is logged and the frame goes on.
class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& typeName() const { return *typeName_; }
    // The engine this component's object lives in (every hook runs in one).
    EngineContext& engine() const;
    // The services of that engine most components use, so that a component's file includes the
    // header of the service it calls rather than the whole context.
    Time& time() const;
    Log& log() const;
    StoredSettings& settings() const;
    World& world() const;
    Tweens& tweens() const;
    Input& input() const;
    Random& random() const;
    Resources& resources() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and its enabled hook has run.
    bool isActiveAndEnabled() const { return live_; }
    // Marked for destruction (itself or its object); still reachable until the end of the frame.
    bool isDestroyed() const;

    // Life cycle.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    virtual void onFrame() {}
    virtual void onPhysicsStep() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Physics notifications (the other side's collider).
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onContactStay(Collider&) {}
    virtual void onContactExit(Collider&) {}
    // Particle notifications: entering particles of a trigger slot, and particle hits.
    virtual void onParticleTrigger() {}
    virtual void onParticleCollision(GameObject&) {}

    // Pointer notifications from the UI event system, and presses on this object's collider.
    virtual void onPointerDown(const PointerEventData&) {}
    virtual void onPointerUp(const PointerEventData&) {}
    virtual void onDrag(const PointerEventData&) {}
    virtual void onEndDrag(const PointerEventData&) {}
    virtual void onPressed() {}
    virtual void onReleased() {}

    // Application notifications.
    virtual void onApplicationPause(bool) {}
    virtual void onApplicationFocus(bool) {}
    virtual void onApplicationQuit() {}

    // Routines owned by this component; they end when its object is deactivated or destroyed.
    void startRoutine(Routine routine);
    void stopAllRoutines();
    // Calls fn after delay seconds of game time; tag lets cancelInvoke pick calls.
    void invoke(std::function<void()> fn, float delay, std::string_view tag = {});
    void cancelInvoke(std::string_view tag = {});
    bool isInvoking(std::string_view tag = {}) const;

    int executionOrder() const { return executionOrder_; }
    void setExecutionOrder(int order) { executionOrder_ = order; }

    // Overrides onParticleCollision (made by make<T>; any other way counts as overriding it):
    // the particle world's reports skip the others.
    bool hearsParticleCollisions() const { return (hooks_ & kParticleCollisionHook) != 0; }

    // Makes a component of type T, noting which of the start, frame and physics-step hooks T
    // overrides (and onParticleCollision): the frame loop walks only components that have one.
    // A component made any other way counts as having all of them.
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<Component&>(*c).hooks_ = hooksOf<T>();
        return c;
    }

private:
    friend class World;
    friend class GameObject;

    enum : std::uint8_t {
        kStartHook = 1,
        kFrameHook = 2,
        kPhysicsHook = 4,
        kStepHooks = 7, // the hooks the frame loop calls
        kParticleCollisionHook = 8,
        kAllHooks = 15
    };
    // A hook counts as overridden unless &T::hook is plainly the base's (an inaccessible or
    // overloaded name counts as overridden).
    template <class T>
    static constexpr std::uint8_t hooksOf() {
        std::uint8_t h = 0;
        if constexpr (!requires { &T::onStart; }) {
            h |= kStartHook;
        } else if constexpr (!std::is_same_v<decltype(&T::onStart), void (Component::*)()>) {
            h |= kStartHook;
        }
        if constexpr (!requires { &T::onFrame; }) {
            h |= kFrameHook;
        } else if constexpr (!std::is_same_v<decltype(&T::onFrame), void (Component::*)()>) {
            h |= kFrameHook;
        }
        if constexpr (!requires { &T::onPhysicsStep; }) {
            h |= kPhysicsHook;
        } else if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()>) {
            h |= kPhysicsHook;
        }
        if constexpr (!requires { &T::onParticleCollision; }) {
            h |= kParticleCollisionHook;
        } else if constexpr (!std::is_same_v<decltype(&T::onParticleCollision),
                                             void (Component::*)(GameObject&)>) {
            h |= kParticleCollisionHook;
        }
        return h;
    }

    GameObject* owner_ = nullptr;
    const std::string* typeName_ = nullptr;
    std::size_t worldIndex_ = SIZE_MAX;
    std::size_t tickIndex_ = SIZE_MAX; // place in the world's list of frame/physics-step hooks
    std::uint8_t hooks_ = kAllHooks;
    bool startQueued_ = false; // waits in the world's list of components to start
    int executionOrder_ = 0;
    bool enabled_ = true;
    bool created_ = false; // created hook has run
    bool live_ = false;    // enabled hook has run and no disabled hook since
    bool started_ = false; // before-first-frame hook has run
    bool markedDestroy_ = false;
    bool destroyed_ = false; // destroyed hook has run
};

} // namespace sb
