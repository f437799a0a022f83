#pragma once

#include "platform/scene/GameObject.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class EngineContext;
class ObjectSource;
class Prefab;

// The scene graph: the objects of the loaded scene and of every instance made since, the
// life-cycle bookkeeping of their components, deferred destruction and scene loading.
class World {
public:
    // Templates, scenes and by-name operations come from `content`.
    World(EngineContext& engine, ObjectSource& content);
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    EngineContext& engine() const { return *engine_; }

    // Creation.
    GameObject& createObject(std::string name, Transform* parent = nullptr);
    // Instance of a loaded template at a world position and rotation, optionally under a parent.
    GameObject& instantiate(const Prefab& prefab, const glm::vec3& position, const glm::quat& rotation,
                            Transform* parent = nullptr);
    GameObject& instantiate(const Prefab& prefab, Transform* parent = nullptr);
    // Copy of a live object (or of a template's object): current state, inner references
    // pointing into the copy. With a parent the copy keeps the original's local pose.
    GameObject& instantiateCopy(const GameObject& original, Transform* parent = nullptr);

    // Destruction at the end of the frame.
    void destroy(GameObject& go);
    void destroy(Component& c);
    void dontDestroyOnLoad(GameObject& go);

    // Scene loading in single mode; performed at the end of the current frame.
    void loadScene(std::string_view name);
    // Loads a scene now (used at start-up, before the first frame). False on a content error.
    bool loadSceneNow(std::string_view name);
    const std::string& activeSceneName() const { return sceneName_; }
    int sceneLoadCount() const { return sceneLoads_; }

    // Lookups, depth first over the roots in order.
    GameObject* find(std::string_view nameOrPath) const; // active objects only
    GameObject* findIncludingInactive(std::string_view name) const;
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const;
    std::vector<GameObject*> roots() const;
    // Place of a root object among the roots; the root count when it is not one.
    std::size_t rootIndex(const GameObject& root) const;
    // The roots in order without a copy (for walks that change no hierarchy).
    std::size_t rootCount() const { return roots_.size(); }
    GameObject& root(std::size_t i) const { return *roots_[i]; }

    // Calls fn on every component that is active and enabled, in creation order.
    void forEachLiveComponent(const std::function<void(Component&)>& fn);
    // Runs one hook inside the failure guard: an exception is logged, never propagated.
    template <class F>
    void guard(Component& c, const char* hook, F&& f);

    // By-name message: calls the registered operation `op` on every component of the scene
    // object named `objectName` that has one. Returns the number of calls made.
    int sendMessage(std::string_view objectName, std::string_view op, std::string_view arg);

    // Frame phases, called by the engine loop.
    void runStarts();
    void runFrameHooks();
    void runPhysicsHooks();
    void endOfFrame(); // deferred destruction, then a pending scene load

    // Observers told when a component leaves the world (the event bus drops its listeners).
    using ComponentObserver = std::function<void(Component&)>;
    std::uint64_t addDestroyObserver(ComponentObserver fn);
    void removeDestroyObserver(std::uint64_t id);
    // Told when an object leaves the world, after the destroyed hooks of its components and
    // children (the engine ends its tweens there).
    using ObjectObserver = std::function<void(GameObject&)>;
    void setObjectDestroyedObserver(ObjectObserver fn) { objectDestroyed_ = std::move(fn); }

    // Destroys every object now (engine shutdown), running the hooks.
    void clear();

    std::size_t objectCount() const;
    // The registered name of a component's type.
    const std::string& typeNameOf(const Component& c) const;

    // Hierarchy changes made through Transform and GameObject.
    void onReparented(GameObject& go, std::shared_ptr<GameObject> owned, bool wasRoot);
    void refreshActivation(GameObject& root);
    void refreshComponent(Component& c);
    void registerComponent(Component& c);
    std::shared_ptr<GameObject> takeRoot(GameObject& go);

private:
    struct Walk; // scope guard that blocks list compaction during a walk
    void destroyNow(GameObject& go);
    void destroyComponentNow(Component& c);
    void compact();
    static bool createdBefore(const Component* c, std::size_t worldIndex);
    void queueStart(Component& c);
    void unqueueStart(Component& c);
    void adopt(const std::shared_ptr<GameObject>& go, Transform* parent);
    void setWorldRecursive(GameObject& go);
    void notifyDestroyed(Component& c);
    void logHookException(Component& c, const char* hook, const char* what);
    void activateCreated(GameObject& root, bool sortByOrder);

    EngineContext* engine_;
    ObjectSource* content_;
    ObjectObserver objectDestroyed_;
    std::vector<std::shared_ptr<GameObject>> roots_;
    std::vector<Component*> components_; // creation order; null where removed
    // The components whose type has a frame or physics-step hook, in creation order (null
    // where removed): the only ones the frame and physics phases walk.
    std::vector<Component*> ticked_;
    // Live components whose start is due, by creation order; empty in a steady frame.
    std::vector<Component*> startQueue_;
    std::size_t removedCount_ = 0;
    int walkDepth_ = 0;
    std::vector<std::weak_ptr<GameObject>> destroyQueue_;
    std::vector<std::pair<std::weak_ptr<GameObject>, Component*>> componentDestroyQueue_;
    std::optional<std::string> pendingScene_;
    std::string sceneName_;
    int sceneLoads_ = 0;
    struct Observer {
        std::uint64_t id;
        ComponentObserver fn;
    };
    std::vector<Observer> destroyObservers_;
    std::uint64_t nextObserverId_ = 1;
};

template <class F>
void World::guard(Component& c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        logHookException(c, hook, e.what());
    } catch (...) {
        logHookException(c, hook, "unknown exception");
    }
}

template <class T>
T* World::findObjectOfType(bool includeInactive) const {
    for (const auto& r : roots_) {
        if (T* t = r->getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> World::findObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (const auto& r : roots_) {
        auto part = r->getComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace sb
