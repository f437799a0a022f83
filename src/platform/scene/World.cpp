/*
 * Keeps the object tree of a running scene and drives its components through create, enable,
 * start, per-step and destroy hooks. New trees are copied from the content source, adopted into
 * the root list or under a parent, registered in creation order and then activated. Walks over the
 * component lists can run hooks that change those lists, so removal leaves null slots, and the
 * slots are squeezed out once no walk is open. Destruction requests and scene loads wait in queues
 * until endOfFrame, which empties the destruction queues before it loads a scene. Hooks run
 * through guard, so one that throws does not stop the rest.
 */
#include "platform/scene/World.h"

#include "platform/context/EngineContext.h"
#include "platform/log/Log.h"
#include "platform/scene/ObjectSource.h"
#include "platform/scene/Prefab.h"
#include "platform/time/Scheduler.h"

#include <algorithm>

namespace sb {

// Walks nest, because a hook run by one walk can start another. The depth counter makes the
// outermost one compact on exit; until then a component's index in the lists stays put, which
// loops that hold a plain index rely on.
struct World::Walk {
    explicit Walk(World& w) : world(w) { ++world.walkDepth_; }
    ~Walk() {
        if (--world.walkDepth_ == 0) world.compact();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    World& world;
};

World::World(EngineContext& engine, ObjectSource& content) : engine_(&engine), content_(&content) {}

World::~World() {
    // Destroys what is left while the members are still alive, since the hooks and observers run
    // from here use them.
    clear();
}

void World::logHookException(Component& c, const char* hook, const char* what) {
    engine_->log().error("Exception in " + c.typeName() + "." + hook + " on object '" + c.name() +
                         "': " + what);
}

// ---------------------------------------------------------------------------------------------
// Creation

void World::setWorldRecursive(GameObject& go) {
    // The whole subtree gets its world before any component is registered or activated, because
    // refreshComponent ignores a component whose owner belongs to another world.
    go.world_ = this;
    go.transform().forEachChild([&](Transform& c) { setWorldRecursive(c.gameObject()); });
}

void World::registerComponent(Component& c) {
    // The component remembers its slot, so removal can null it directly instead of searching. The
    // same number serves as its creation order in the start queue.
    c.worldIndex_ = components_.size();
    components_.push_back(&c);
    // A component with neither a frame nor a physics hook stays out of the ticked list, so those
    // two phases spend no time on it.
    if (c.hooks_ & (Component::kFrameHook | Component::kPhysicsHook)) {
        c.tickIndex_ = ticked_.size();
        ticked_.push_back(&c);
    }
}

bool World::createdBefore(const Component* c, std::size_t worldIndex) {
    return c->worldIndex_ < worldIndex;
}

// Keeps the queue sorted by worldIndex_, which runStarts needs for its binary search. With indices
// 3 and 8 queued, a component with index 5 goes between them. The component must be registered
// first, or it has no valid index to sort by. The startQueued_ flag prevents a second entry when a
// component is disabled and enabled again before its start.
void World::queueStart(Component& c) {
    // Components without any per-step hook never need a start: nothing reads it for them.
    if (c.startQueued_ || c.started_ || (c.hooks_ & Component::kStepHooks) == 0) return;
    c.startQueued_ = true;
    startQueue_.insert(std::lower_bound(startQueue_.begin(), startQueue_.end(), c.worldIndex_, createdBefore),
                       &c);
}

void World::unqueueStart(Component& c) {
    if (!c.startQueued_) return;
    c.startQueued_ = false;
    startQueue_.erase(std::find(startQueue_.begin(), startQueue_.end(), &c));
}

// Gives the tree its one owner, either the parent's child list or the root list, and then
// registers its components. No hook runs here: the caller can still place the object before
// activating it.
void World::adopt(const std::shared_ptr<GameObject>& go, Transform* parent) {
    setWorldRecursive(*go);
    if (parent) {
        parent->children_.push_back(go);
        go->transform_.setParentLink(parent);
    } else {
        roots_.push_back(go);
    }
    go->forEachInHierarchy([&](GameObject& o) {
        for (auto& c : o.components_)
            registerComponent(*c);
    });
}

GameObject& World::createObject(std::string name, Transform* parent) {
    auto go = std::make_shared<GameObject>(std::move(name));
    // A parent that belongs to another world is ignored and the object becomes a root here.
    adopt(go, parent && parent->gameObject().world() == this ? parent : nullptr);
    return *go;
}

GameObject& World::instantiate(const Prefab& prefab, Transform* parent) {
    return instantiateCopy(prefab.root(), parent);
}

GameObject& World::instantiate(const Prefab& prefab, const glm::vec3& position, const glm::quat& rotation,
                               Transform* parent) {
    auto go = std::move(content_->copyTrees({&prefab.root()}).front());
    // Adoption comes before the pose because position and rotation are world values and depend on
    // the parent. Activation comes last, so onCreate and onEnable already see the final pose.
    adopt(go, parent && parent->gameObject().world() == this ? parent : nullptr);
    go->transform().setPosition(position);
    go->transform().setRotation(rotation);
    activateCreated(*go, false);
    return *go;
}

GameObject& World::instantiateCopy(const GameObject& original, Transform* parent) {
    auto go = std::move(content_->copyTrees({&original}).front());
    adopt(go, parent && parent->gameObject().world() == this ? parent : nullptr);
    if (!parent) {
        // A root copy takes the original's world pose.
        go->transform().setPosition(original.transform().position());
        go->transform().setRotation(original.transform().rotation());
    }
    activateCreated(*go, false);
    return *go;
}

void World::activateCreated(GameObject& root, bool sortByOrder) {
    Walk walk(*this);
    // The list is gathered before the first hook runs, so objects added by a hook do not disturb
    // the traversal.
    std::vector<Component*> order;
    root.forEachInHierarchy([&](GameObject& o) {
        for (auto& c : o.components_)
            order.push_back(c.get());
    });
    if (sortByOrder) {
        std::stable_sort(order.begin(), order.end(), [](const Component* a, const Component* b) {
            return a->executionOrder() < b->executionOrder();
        });
    }
    for (Component* c : order)
        refreshComponent(*c);
}

// ---------------------------------------------------------------------------------------------
// Activation

void World::refreshComponent(Component& c) {
    // Brings one component in line with the state of its object and its own enabled flag, running
    // the hooks that the change calls for. Calling it again with nothing changed runs no create,
    // enable or disable hook, so callers can refresh freely.
    if (c.destroyed_ || !c.owner_ || c.owner_->world_ != this) return;
    GameObject& go = *c.owner_;
    const bool active = go.activeInHierarchy();
    // Creation depends on the object being active, not on the component being enabled: a disabled
    // component on an active object gets onCreate now and onEnable later. The flag is set before
    // the hook so that a nested refresh cannot run onCreate twice.
    if (active && !c.created_) {
        c.created_ = true;
        guard(c, "onCreate", [&] { c.onCreate(); });
        // onCreate may have led to the destruction of this component, in which case it must not go
        // live.
        if (c.destroyed_) return;
    }
    const bool want = active && c.enabled_ && c.created_ && !c.destroyed_;
    if (want && !c.live_) {
        // Set before onEnable, so a refresh from inside the hook sees the component as live
        // already and does not enable it twice.
        c.live_ = true;
        queueStart(c);
        guard(c, "onEnable", [&] { c.onEnable(); });
    } else if (!want && c.live_) {
        c.live_ = false;
        guard(c, "onDisable", [&] { c.onDisable(); });
    }
    // This depends on the object alone: disabling just the component does not reach stopAll, while
    // deactivating its object does.
    if (!go.activeInHierarchy()) engine_->scheduler().stopAll(c);
}

void World::refreshActivation(GameObject& root) {
    if (root.world_ != this) return;
    Walk walk(*this);
    // Snapshot first: hooks may add, remove or re-parent objects while we walk.
    std::vector<std::weak_ptr<GameObject>> objects;
    // Weak references let an object that a hook frees drop out of the walk; the check after lock
    // also skips one that has left this world.
    root.forEachInHierarchy([&](GameObject& o) { objects.push_back(o.weak_from_this()); });
    for (auto& w : objects) {
        auto go = w.lock();
        if (!go || go->world_ != this) continue;
        // A copy, because a hook may add or remove components on this object. The shared pointers
        // also keep each component alive until its turn is over.
        const std::vector<std::shared_ptr<Component>> comps = go->components_;
        for (auto& c : comps)
            refreshComponent(*c);
    }
}

// Hands the root list's ownership to the caller, so the object dies if the result is dropped and
// nobody else holds it. For an object that is not a root the list is unchanged and the caller gets
// one more shared reference.
std::shared_ptr<GameObject> World::takeRoot(GameObject& go) {
    for (auto it = roots_.begin(); it != roots_.end(); ++it) {
        if (it->get() == &go) {
            auto owned = std::move(*it);
            roots_.erase(it);
            return owned;
        }
    }
    return go.shared_from_this();
}

void World::onReparented(GameObject& go, std::shared_ptr<GameObject> owned, bool /*wasRoot*/) {
    // An object that now has no parent would have no owner in the tree, so the root list takes the
    // passed reference. Its active state can differ under the new parent, hence the refresh.
    if (!go.transform().parent()) roots_.push_back(std::move(owned));
    refreshActivation(go);
}

// ---------------------------------------------------------------------------------------------
// Destruction

void World::destroy(GameObject& go) {
    if (go.world_ != this || go.markedDestroy_) return;
    // Marking the whole subtree makes a later destroy of a child do nothing, because the queued
    // ancestor takes it along. Hooks still run at the end of the frame, not here.
    go.forEachInHierarchy([](GameObject& o) { o.markedDestroy_ = true; });
    destroyQueue_.push_back(go.weak_from_this());
}

void World::destroy(Component& c) {
    if (!c.owner_ || c.owner_->world_ != this || c.markedDestroy_) return;
    c.markedDestroy_ = true;
    // The raw pointer is stored with a weak reference to its owner. endOfFrame looks the pointer
    // up in the owner's list before using it, so an entry whose component is already gone is
    // dropped.
    componentDestroyQueue_.emplace_back(c.owner_->weak_from_this(), &c);
}

void World::dontDestroyOnLoad(GameObject& go) {
    // The mark goes on the root, since a scene load decides root by root what to keep. Marking a
    // child therefore keeps its whole tree.
    Transform& root = go.transform().root();
    root.gameObject().dontDestroyOnLoad_ = true;
}

void World::notifyDestroyed(Component& c) {
    // Indexed rather than iterator based, because an observer that adds another may reallocate the
    // list.
    for (std::size_t i = 0; i < destroyObservers_.size(); ++i) {
        if (destroyObservers_[i].fn) destroyObservers_[i].fn(c);
    }
}

// Ends a component's life in a fixed order: disable if live, destroy hook if it was ever created,
// then the scheduler, the observers and the lists. A component whose object was never active gets
// neither hook. The owner's list is not touched, so the object itself still holds it afterwards.
void World::destroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    if (c.live_) {
        c.live_ = false;
        guard(c, "onDisable", [&] { c.onDisable(); });
    }
    if (c.created_) guard(c, "onDestroy", [&] { c.onDestroy(); });
    c.destroyed_ = true;
    engine_->scheduler().stopAll(c);
    notifyDestroyed(c);
    // It must leave the start queue before its index becomes SIZE_MAX below, or the queue would no
    // longer be sorted for the binary search.
    unqueueStart(c);
    if (c.worldIndex_ < components_.size() && components_[c.worldIndex_] == &c) {
        // The slot is nulled, not erased, because a walk may be standing on this list. The count
        // tells compact that there is something to squeeze out.
        components_[c.worldIndex_] = nullptr;
        ++removedCount_;
    }
    if (c.tickIndex_ < ticked_.size() && ticked_[c.tickIndex_] == &c) ticked_[c.tickIndex_] = nullptr;
    c.worldIndex_ = SIZE_MAX;
    c.tickIndex_ = SIZE_MAX;
}

void World::destroyNow(GameObject& go) {
    Walk walk(*this);
    // Detaching below can drop the last owning reference, so this one keeps the object alive to
    // the end of the function.
    auto keep = go.shared_from_this();
    // Children first.
    std::vector<std::shared_ptr<GameObject>> order;
    // The lambda receives itself as a parameter in order to recurse. Each object is pushed after
    // its children, so for A with child B the order is B, A.
    auto collect = [&](GameObject& o, auto& self) -> void {
        o.transform().forEachChild([&](Transform& c) { self(c.gameObject(), self); });
        order.push_back(o.shared_from_this());
    };
    // The hooks may add children or components to the dying objects; those go too, or they
    // would be freed with their parent while the world still lists them. Each pass destroys
    // what the one before left; the last finds nothing new.
    for (bool more = true; more;) {
        more = false;
        order.clear();
        collect(go, collect);
        for (auto& o : order) {
            o->markedDestroy_ = true;
            const auto comps = o->components_;
            for (auto& c : comps) {
                if (c->destroyed_) continue;
                destroyComponentNow(*c);
                more = true;
            }
        }
    }
    // Called once, for the top object of the destroyed tree, while its parent link and world are
    // still in place.
    if (objectDestroyed_) objectDestroyed_(go);
    if (go.transform().parent()) {
        go.transform().detachFromParent();
    } else {
        takeRoot(go);
    }
    // Cleared last, so hooks and observers still find the world. From here on destroy and the
    // refresh calls ignore these objects.
    for (auto& o : order)
        o->world_ = nullptr;
}

void World::endOfFrame() {
    {
        Walk walk(*this);
        // Destruction may queue more destruction: loop until the queues are empty.
        while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
            // The queue is moved out first, so a hook that calls destroy appends to a fresh queue
            // and not to the one being iterated. The outer loop picks those entries up in the same
            // frame.
            auto comps = std::move(componentDestroyQueue_);
            componentDestroyQueue_.clear();
            for (auto& [owner, c] : comps) {
                auto go = owner.lock();
                if (!go || go->world_ != this) continue;
                auto it = std::find_if(go->components_.begin(), go->components_.end(),
                                       [c = c](const auto& p) { return p.get() == c; });
                if (it == go->components_.end()) continue;
                auto keep = *it;
                destroyComponentNow(*c);
                // Searched again because the hooks may have changed the list and left the earlier
                // iterator stale. The shared copy keeps the component alive until it is erased.
                go->components_.erase(std::find(go->components_.begin(), go->components_.end(), keep));
            }
            auto objs = std::move(destroyQueue_);
            destroyQueue_.clear();
            for (auto& w : objs) {
                if (auto go = w.lock(); go && go->world_ == this) destroyNow(*go);
            }
        }
    }
    // The walk above has closed by now, so the lists can be compacted before the load. The name is
    // taken and the request reset first; a loadScene call from a hook during the load then stays
    // pending for the next endOfFrame.
    if (pendingScene_) {
        const std::string name = std::move(*pendingScene_);
        pendingScene_.reset();
        loadSceneNow(name);
    }
}

void World::clear() {
    Walk walk(*this);
    // destroyNow takes the object off the root list, which is what ends this loop. Roots created
    // by a hook meanwhile are destroyed as well.
    while (!roots_.empty()) {
        auto go = roots_.back();
        destroyNow(*go);
    }
    destroyQueue_.clear();
    componentDestroyQueue_.clear();
}

// Closes the gaps while keeping the order, so the start queue stays sorted although the indices
// change. For A, null, C the result is A, C, and C's index goes from 2 to 1. Does nothing while a
// walk is open.
void World::compact() {
    if (walkDepth_ > 0 || removedCount_ == 0) return;
    std::size_t out = 0;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (!components_[i]) continue;
        components_[i]->worldIndex_ = out;
        components_[out++] = components_[i];
    }
    components_.resize(out);
    // Every component removed from the ticked list was removed from the full list too.
    out = 0;
    for (std::size_t i = 0; i < ticked_.size(); ++i) {
        if (!ticked_[i]) continue;
        ticked_[i]->tickIndex_ = out;
        ticked_[out++] = ticked_[i];
    }
    ticked_.resize(out);
    removedCount_ = 0;
}

std::uint64_t World::addDestroyObserver(ComponentObserver fn) {
    // Ids count up from 1 and are not reused after a removal.
    const auto id = nextObserverId_++;
    destroyObservers_.push_back({id, std::move(fn)});
    return id;
}

void World::removeDestroyObserver(std::uint64_t id) {
    destroyObservers_.erase(std::remove_if(destroyObservers_.begin(), destroyObservers_.end(),
                                           [id](const Observer& o) { return o.id == id; }),
                            destroyObservers_.end());
}

// ---------------------------------------------------------------------------------------------
// Scenes

void World::loadScene(std::string_view name) {
    // A second request in the same frame replaces the first.
    pendingScene_ = std::string(name);
}

bool World::loadSceneNow(std::string_view name) {
    auto prefab = content_->loadScene(name);
    // Checked before anything is destroyed, so a scene that cannot be loaded leaves the current
    // one, its name and the load count as they were.
    if (!prefab) return false;
    {
        Walk walk(*this);
        // A copy, because destroyNow edits the root list. The world check skips a root that a hook
        // has already had destroyed.
        const auto roots = roots_;
        for (const auto& r : roots) {
            if (!r->dontDestroyOnLoad_ && r->world_ == this) destroyNow(*r);
        }
    }
    sceneName_ = std::string(name);
    ++sceneLoads_;
    // Copy every root at once so references between roots point into the new scene.
    std::vector<const GameObject*> originals;
    for (const auto& r : prefab->roots())
        originals.push_back(r.get());
    const std::vector<std::shared_ptr<GameObject>> made = content_->copyTrees(originals);
    // Every new root is adopted before the first hook runs, so an onCreate can already find
    // objects from the other roots.
    for (const auto& go : made)
        adopt(go, nullptr);
    // Created hooks follow the execution order of the component types (then scene order), so
    // that a component that must come last can say so.
    Walk walk(*this);
    std::vector<Component*> order;
    for (const auto& go : made) {
        go->forEachInHierarchy([&](GameObject& o) {
            for (auto& c : o.components_)
                order.push_back(c.get());
        });
    }
    // Stable, so equal values keep scene order: A, B, C with orders 0, 10, 0 are created as A, C,
    // B.
    std::stable_sort(order.begin(), order.end(), [](const Component* a, const Component* b) {
        return a->executionOrder() < b->executionOrder();
    });
    for (Component* c : order)
        refreshComponent(*c);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

namespace {
// Depth-first search that stops at the first object accepted by pred. Without includeInactive, an
// inactive object is skipped with its whole branch, so checking activeSelf on the way down is
// enough.
template <class Pred>
GameObject* findFirst(const std::vector<std::shared_ptr<GameObject>>& roots, bool includeInactive,
                      Pred&& pred) {
    GameObject* found = nullptr;
    auto walk = [&](GameObject& go, auto& self) -> bool {
        if (!includeInactive && !go.activeSelf()) return false;
        if (pred(go)) {
            found = &go;
            return true;
        }
        for (std::size_t i = 0; i < go.transform().childCount(); ++i) {
            if (self(go.transform().child(i).gameObject(), self)) return true;
        }
        return false;
    };
    for (const auto& r : roots) {
        if (walk(*r, walk)) break;
    }
    return found;
}
} // namespace

GameObject* World::find(std::string_view nameOrPath) const {
    // For "A/B/C" the root must be named A and "B/C" is looked up below it. If that fails, the
    // search goes on to the next active root with the same name.
    if (nameOrPath.find('/') != std::string_view::npos) {
        const auto slash = nameOrPath.find('/');
        const std::string_view first = nameOrPath.substr(0, slash);
        for (const auto& r : roots_) {
            if (r->name() != first || !r->activeSelf()) continue;
            Transform* t = r->transform().find(nameOrPath.substr(slash + 1));
            if (t && t->gameObject().activeInHierarchy()) return &t->gameObject();
        }
        return nullptr;
    }
    return findFirst(roots_, false, [&](GameObject& go) { return go.name() == nameOrPath; });
}

GameObject* World::findIncludingInactive(std::string_view name) const {
    return findFirst(roots_, true, [&](GameObject& go) { return go.name() == name; });
}

GameObject* World::findWithTag(std::string_view tag) const {
    return findFirst(roots_, false, [&](GameObject& go) { return go.tag() == tag; });
}

std::vector<GameObject*> World::findGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    findFirst(roots_, false, [&](GameObject& go) {
        if (go.tag() == tag) out.push_back(&go);
        // Refusing every object makes the search visit the whole active tree, while matches are
        // collected on the side.
        return false;
    });
    return out;
}

std::vector<GameObject*> World::roots() const {
    std::vector<GameObject*> out;
    for (const auto& r : roots_)
        out.push_back(r.get());
    return out;
}

std::size_t World::rootIndex(const GameObject& root) const {
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        if (roots_[i].get() == &root) return i;
    }
    return roots_.size();
}

// Counts inactive objects too.
std::size_t World::objectCount() const {
    std::size_t n = 0;
    auto count = [&](const Transform& t, auto& self) -> void {
        ++n;
        t.forEachChild([&](const Transform& c) { self(c, self); });
    };
    for (const auto& r : roots_)
        count(r->transform(), count);
    return n;
}

const std::string& World::typeNameOf(const Component& c) const {
    return content_->typeNameOf(c);
}

int World::sendMessage(std::string_view objectName, std::string_view op, std::string_view arg) {
    GameObject* go = find(objectName);
    if (!go) return 0;
    int calls = 0;
    // The copy keeps the components alive and the iteration valid if an operation changes the
    // object. An operation that throws still counts as a call, since guard logs the exception and
    // returns.
    const auto comps = go->components_;
    for (auto& c : comps) {
        if (!content_->hasStringOperation(*c, op) || !c->live_) continue;
        guard(*c, "message", [&] { content_->callStringOperation(*c, op, arg); });
        ++calls;
    }
    return calls;
}

// ---------------------------------------------------------------------------------------------
// Frame phases

void World::forEachLiveComponent(const std::function<void(Component&)>& fn) {
    Walk walk(*this);
    // Components registered by fn land past this bound and are not visited. Access goes by index
    // because such an addition may reallocate the list.
    const std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c && c->live_) fn(*c);
    }
}

void World::runStarts() {
    Walk walk(*this);
    // In creation order, as a walk over every component would: one that becomes live during
    // this walk starts now if the walk has not passed it yet, one created during it next frame.
    const std::size_t n = components_.size();
    std::size_t next = 0;
    for (;;) {
        // Found again each time: hooks may add to or take from the queue.
        auto it = std::lower_bound(startQueue_.begin(), startQueue_.end(), next, createdBefore);
        // With n at 10, suppose the onStart of index 4 enables 2 and 7. The search resumes at 5,
        // so 7 starts in this run and 2 waits for the next. A component created meanwhile gets
        // index 10 or more and waits too.
        if (it == startQueue_.end() || (*it)->worldIndex_ >= n) break;
        Component* c = *it;
        next = c->worldIndex_ + 1;
        if (!c->live_ || c->started_) continue;
        // Set even if onStart throws, so a failing start is not retried and the per-step hooks
        // still run.
        c->started_ = true;
        if (c->hooks_ & Component::kStartHook) guard(*c, "onStart", [&] { c->onStart(); });
    }
    // Started ones leave; so do ones no longer live (they come back when live again).
    startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(),
                                     [](Component* c) {
                                         // Stays queued: it went live during the walk, behind the
                                         // current position or past the bound.
                                         if (c->live_ && !c->started_) return false;
                                         c->startQueued_ = false;
                                         return true;
                                     }),
                      startQueue_.end());
}

void World::runFrameHooks() {
    Walk walk(*this);
    const std::size_t n = ticked_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = ticked_[i];
        // The slot is null if a component was destroyed earlier in this walk. The started check
        // holds onFrame back until runStarts has handled the component.
        if (!c || !c->live_ || !c->started_ || !(c->hooks_ & Component::kFrameHook)) continue;
        guard(*c, "onFrame", [&] { c->onFrame(); });
    }
}

void World::runPhysicsHooks() {
    Walk walk(*this);
    const std::size_t n = ticked_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = ticked_[i];
        // The list is shared with the frame phase, so a component that has just a frame hook must
        // be filtered out here.
        if (!c || !c->live_ || !c->started_ || !(c->hooks_ & Component::kPhysicsHook)) continue;
        guard(*c, "onPhysicsStep", [&] { c->onPhysicsStep(); });
    }
}

} // namespace sb
