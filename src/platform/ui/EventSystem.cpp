/*
 * Turns pointer events from the input into calls on components. A press is hit-tested against the
 * canvases and, where the interface does not take it, against colliders; the objects found are
 * remembered per pointer, and later drags and the release go to them rather than to what lies
 * under the pointer. Handlers may destroy objects or change pointer state at any call, so targets
 * are held as ObjRef and send checks each component before calling it. The hit test fills the
 * shared lists canvases_ and hits_, so each raycast replaces the previous result.
 */
#include "platform/ui/EventSystem.h"

#include "platform/camera/Camera.h"
#include "platform/context/EngineContext.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiTree.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace sb {

namespace {

// The object of the first collider of the engine's physics world that the ray hits.
GameObject* physicsPick(EngineContext& engine, const Ray& ray) {
    auto* physics = engine.system<PhysicsWorld>();
    const Collider* hit = physics ? physics->raycastFirst(ray.origin, ray.direction) : nullptr;
    return hit ? &hit->gameObject() : nullptr;
}

// Components that only place or show things do not count as handlers, so a press on a label climbs
// to the button around it.
bool isPassive(const Component& c) {
    return dynamic_cast<const RectTransform*>(&c) || dynamic_cast<const Graphic*>(&c) ||
           dynamic_cast<const Canvas*>(&c);
}
bool isPressOnly(const Component& c) {
    return dynamic_cast<const Button*>(&c) || dynamic_cast<const Dropdown*>(&c);
}

// First object from `hit` up to its canvas that has a handler (for drags: a non-press one).
GameObject* handlerFrom(GameObject* hit, bool forDrag) {
    // For a button inside a scrolling view, the press search stops at the button while the drag
    // search passes over it and reaches the view.
    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
        GameObject& go = t->gameObject();
        for (std::size_t i = 0; i < go.componentCount(); ++i) {
            const Component& c = go.component(i);
            if (!c.isActiveAndEnabled() || isPassive(c)) continue;
            if (forDrag && isPressOnly(c)) continue;
            return &go;
        }
        // The canvas object itself has been checked by now; the search does not go beyond it.
        if (go.getComponent<Canvas>()) break;
    }
    return nullptr;
}

void collectHits(GameObject& go, glm::vec2 p, std::vector<GameObject*>& out) {
    if (!go.activeInHierarchy()) return;
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        const auto* g = dynamic_cast<const Graphic*>(&go.component(i));
        // Such a graphic lets the pointer through, but the object's children are still tested
        // below.
        if (!g || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
        const RectTransform* rt = g->rectTransform();
        if (rt && rt->screenRect().contains(p)) {
            out.push_back(&go);
            // One matching graphic is enough; the object is listed once.
            break;
        }
    }
    // The hit test changes nothing, so the children are walked in place.
    go.transform().forEachChild([&](Transform& c) { collectHits(c.gameObject(), p, out); });
}

} // namespace

EventSystem::EventSystem(EngineContext& engine) : engine_(&engine) {
    // The router captures this, so the destructor has to take it out again before the object is
    // gone.
    engine.input().setRouter([this](const PointerEvent& e) { route(e); });
}

EventSystem::~EventSystem() {
    engine_->input().setRouter({});
}

EventSystem& EventSystem::of(EngineContext& engine) {
    // Created on first use, so repeated calls give the same system.
    if (auto* s = engine.system<EventSystem>()) return *s;
    return engine.addSystem(std::make_unique<EventSystem>(engine));
}

namespace {
// Root canvases (nested ones are walked with theirs), live, in drawing order.
void rootCanvases(EngineContext& engine, std::vector<Canvas*>& out) {
    out.clear();
    // The active objects in hierarchy order, walked in place (nothing here changes them).
    auto walk = [&](const GameObject& go, auto& self) -> void {
        if (!go.activeSelf()) return;
        for (std::size_t i = 0; i < go.componentCount(); ++i) {
            auto* c = dynamic_cast<Canvas*>(&go.component(i));
            if (!c || !c->isActiveAndEnabled()) continue;
            const Transform* parent = c->transform().parent();
            // A nested canvas is reached through its root's tree, and listing it too would test
            // its objects twice.
            if (!(parent && parent->gameObject().getComponentInParent<Canvas>())) out.push_back(c);
        }
        for (std::size_t i = 0; i < go.transform().childCount(); ++i)
            self(go.transform().child(i).gameObject(), self);
    };
    World& world = engine.world();
    for (std::size_t r = 0; r < world.rootCount(); ++r)
        walk(world.root(r), walk);
    // A stable sort keeps canvases of equal order in hierarchy order, as the draw list does, so
    // what is drawn on top is also hit first.
    std::stable_sort(out.begin(), out.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
}
} // namespace

std::vector<GameObject*> EventSystem::raycastAll(glm::vec2 screen) const {
    raycast(screen);
    // hits_ runs back to front, so reading it in reverse puts the topmost object first.
    std::vector<GameObject*> hits(hits_.rbegin(), hits_.rend());
    return hits;
}

GameObject* EventSystem::raycast(glm::vec2 screen) const {
    rootCanvases(*engine_, canvases_);
    hits_.clear();
    for (Canvas* c : canvases_)
        collectHits(c->gameObject(), screen, hits_);
    // Parents are added before their children and lower canvases before higher ones, which makes
    // the last hit the topmost.
    return hits_.empty() ? nullptr : hits_.back();
}

GameObject* EventSystem::pressedObject(int id) const {
    auto it = pointers_.find(id);
    return it == pointers_.end() ? nullptr : it->second.press.get();
}

GameObject* EventSystem::pressedCollider(int id) const {
    auto it = pointers_.find(id);
    return it == pointers_.end() ? nullptr : it->second.collider.get();
}

template <class F>
void EventSystem::send(GameObject* go, const char* hook, F&& f) {
    if (!go) return;
    // Each nesting depth has its own list, so a handler that causes another send does not
    // overwrite the one being walked. The lists are kept for reuse.
    if (sendDepth_ == sendLists_.size()) sendLists_.emplace_back();
    std::vector<Component*>& comps = sendLists_[sendDepth_];
    comps.clear();
    for (std::size_t i = 0; i < go->componentCount(); ++i)
        comps.push_back(&go->component(i));
    // The destructor lowers the depth on the early return and on an exception too.
    struct Depth {
        std::size_t& d;
        explicit Depth(std::size_t& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(sendDepth_);
    const ObjRef alive(go);
    for (Component* c : comps) {
        // A handler may remove its neighbours or the object; skip what is gone.
        GameObject* now = alive.get();
        if (!now) return;
        bool present = false;
        // Only addresses are compared here, since c may already be destroyed; it is used once it
        // is found among the present components.
        for (std::size_t i = 0; i < now->componentCount(); ++i)
            present = present || &now->component(i) == c;
        if (!present || !c->isActiveAndEnabled()) continue;
        engine_->world().guard(*c, hook, [&] { f(*c); });
    }
}

void EventSystem::route(const PointerEvent& e) {
    switch (e.phase) {
    case PointerPhase::Down:
        down(e);
        break;
    case PointerPhase::Drag:
        drag(e);
        break;
    case PointerPhase::Up:
        up(e);
        break;
    }
}

void EventSystem::down(const PointerEvent& e) {
    // A second press of a pointer that never came up (its release was lost, say to a focus
    // change) first ends the old one, so nothing stays pressed for ever.
    if (auto it = pointers_.find(e.pointerId); it != pointers_.end())
        up({PointerPhase::Up, e.pointerId, it->second.lastPosition}, false);
    PointerState st;
    st.pressPosition = st.lastPosition = e.position;
    PointerEventData data{e.pointerId, e.position, e.position, glm::vec2(0.f)};
    auto pickCollider = [&] {
        // A picker that was set takes precedence over the physics world; with neither, the
        // collider stays empty.
        if (!picker_ && !engine_->system<PhysicsWorld>()) return;
        if (Camera* cam = Camera::main(*engine_)) {
            const Ray ray = cam->screenPointToRay(e.position);
            st.collider = ObjRef(picker_ ? picker_(ray.origin, ray.direction) : physicsPick(*engine_, ray));
        }
    };
    // Any hit graphic keeps the press from the colliders, even one without a handler, unless
    // collidersUnderUi_ is set.
    if (GameObject* top = raycast(e.position)) {
        st.press = ObjRef(handlerFrom(top, false));
        st.drag = ObjRef(handlerFrom(top, true));
        // Stored before the handlers run, so they can already ask for the pressed object.
        pointers_[e.pointerId] = st;
        send(st.press.get(), "onPointerDown", [&](Component& c) { c.onPointerDown(data); });
        if (!collidersUnderUi_) return;
        // The element's handlers ran first and may have changed the pointer's state.
        auto it = pointers_.find(e.pointerId);
        // A handler may have released this pointer, and then no collider may be pressed, as no
        // release would follow.
        if (it == pointers_.end()) return;
        pickCollider();
        it->second.collider = st.collider;
        send(st.collider.get(), "onPressed", [](Component& c) { c.onPressed(); });
        return;
    }
    pickCollider();
    pointers_[e.pointerId] = st;
    send(st.collider.get(), "onPressed", [](Component& c) { c.onPressed(); });
}

void EventSystem::drag(const PointerEvent& e) {
    auto it = pointers_.find(e.pointerId);
    if (it == pointers_.end()) return;
    PointerState& st = it->second;
    // The delta has to be taken before lastPosition is overwritten: from (100, 200) to (103, 210)
    // it is (3, 10).
    PointerEventData data{e.pointerId, e.position, st.pressPosition, e.position - st.lastPosition};
    st.lastPosition = e.position;
    GameObject* target = st.drag.get();
    if (!target) return;
    // The threshold decides only when the pressed control lets go; the drag target gets onDrag
    // from the first move. When one object takes both press and drag, nothing is cancelled.
    if (!st.cancelled && st.press.get() != target &&
        glm::length(e.position - st.pressPosition) > kDragThreshold) {
        // The drag belongs to an enclosing view (a scroll list): the pressed control lets go.
        st.cancelled = true;
        const PointerEventData upData{e.pointerId, e.position, st.pressPosition, glm::vec2(0.f)};
        send(st.press.get(), "onPointerUp", [&](Component& c) { c.onPointerUp(upData); });
    }
    st.dragged = true;
    send(target, "onDrag", [&](Component& c) { c.onDrag(data); });
}

void EventSystem::releaseAll() {
    // The pointers are copied first because up erases from pointers_. Sorting by id gives the
    // releases a fixed order.
    std::vector<std::pair<int, glm::vec2>> down;
    for (const auto& [id, st] : pointers_)
        down.emplace_back(id, st.lastPosition);
    std::sort(down.begin(), down.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, pos] : down)
        up({PointerPhase::Up, id, pos}, false);
}

void EventSystem::up(const PointerEvent& e, bool mayClick) {
    auto it = pointers_.find(e.pointerId);
    if (it == pointers_.end()) return;
    // The state is copied and erased before any handler runs, so a nested release of the same
    // pointer finds nothing and cannot send the hooks twice.
    const PointerState st = it->second;
    pointers_.erase(it);
    PointerEventData data{e.pointerId, e.position, st.pressPosition, e.position - st.lastPosition};
    // A cancelled press already had its onPointerUp in drag, so it gets neither a second one nor a
    // click.
    if (GameObject* pressed = st.press.get(); pressed && !st.cancelled) {
        send(pressed, "onPointerUp", [&](Component& c) { c.onPointerUp(data); });
        // The comparison is between handlers, not hit graphics, so pressing a button's label and
        // releasing over its image still clicks.
        if (mayClick && handlerFrom(raycast(e.position), false) == pressed) {
            send(pressed, "click", [](Component& c) {
                if (auto* b = dynamic_cast<Button*>(&c)) b->click();
                if (auto* d = dynamic_cast<Dropdown*>(&c)) d->click();
            });
        }
    }
    // Sent only after at least one drag step, so a plain press and release causes no onEndDrag.
    if (st.dragged) send(st.drag.get(), "onEndDrag", [&](Component& c) { c.onEndDrag(data); });
    // The collider is released wherever the pointer ended up, and also after a cancelled press.
    send(st.collider.get(), "onReleased", [](Component& c) { c.onReleased(); });
}

bool findPressPoint(EngineContext& engine, std::string_view name, glm::vec2& screen) {
    std::string error;
    // Any text put in error is dropped; callers of this form get the result and the point.
    return findPressTarget(engine, name, screen, error);
}

} // namespace sb
