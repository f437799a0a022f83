#include "platform/physics/PhysicsWorld.h"

#include "platform/context/EngineContext.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace sb {

PhysicsWorld& PhysicsWorld::of(EngineContext& engine) {
    if (auto* w = engine.system<PhysicsWorld>()) return *w;
    PhysicsWorld& w = engine.addSystem(std::make_unique<PhysicsWorld>(engine));
    // Presses that no UI element takes go to the first collider under the pointer's ray.
    engine.requestPointerRouting();
    return w;
}

void PhysicsWorld::add(Collider& c) {
    if (c.serial_ != 0) return;
    c.serial_ = nextSerial_++;
    colliders_.push_back(&c);
    // Room for the overlaps a step may find, taken when a collider comes (a stage loads, a part
    // appears) rather than in the step that finds a new overlap: a touch allocates nothing.
    // Colliders mostly touch a few others; twice the colliders, grown by half again when met.
    const std::size_t want = 2 * colliders_.size();
    if (pairs_.capacity() < want) {
        const std::size_t room = want + want / 2;
        for (auto* v : {&pairs_, &next_, &exits_})
            v->reserve(room);
        updates_.reserve(room);
        entries_.reserve(room);
    }
}

void PhysicsWorld::add(Rigidbody& rb) {
    if (std::find(bodies_.begin(), bodies_.end(), &rb) == bodies_.end()) bodies_.push_back(&rb);
}

void PhysicsWorld::remove(Rigidbody& rb) {
    // Pairs that relied on this body end at the next step's comparison.
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), &rb), bodies_.end());
}

void PhysicsWorld::remove(Collider& c) {
    const std::uint32_t s = c.serial_;
    if (s == 0) return;
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), &c), colliders_.end());
    c.serial_ = 0;
    // A disabled or destroyed collider leaves no overlap behind: its exits go out now, while
    // both colliders still exist. Hooks run below may remove more colliders, so work on a copy.
    std::vector<Pair> gone;
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->key.lo == s || it->key.hi == s) {
            gone.push_back(std::move(*it));
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
    for (Pair& p : gone)
        notifyExit(p);
}

PhysicsWorld::Pair* PhysicsWorld::find(const Key& k) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), k,
                               [](const Pair& p, const Key& key) { return p.key < key; });
    return it != pairs_.end() && it->key == k ? &*it : nullptr;
}

bool PhysicsWorld::overlapping(const Collider& a, const Collider& b) const {
    if (a.serial_ == 0 || b.serial_ == 0) return false;
    const std::uint32_t lo = std::min(a.serial_, b.serial_), hi = std::max(a.serial_, b.serial_);
    return std::any_of(pairs_.begin(), pairs_.end(),
                       [&](const Pair& p) { return p.key.lo == lo && p.key.hi == hi; });
}

Rigidbody* PhysicsWorld::bodyOf(const Collider& c) const {
    // Collider::attachedRigidbody, answered from the registered (active and enabled) bodies
    // rather than by testing the type of every component up the chain.
    if (bodies_.empty()) return nullptr;
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        const GameObject& go = t->gameObject();
        Rigidbody* found = nullptr;
        int count = 0;
        for (Rigidbody* b : bodies_) {
            if (&b->gameObject() != &go) continue;
            found = b;
            ++count;
        }
        if (count == 1) return found;
        if (count == 0) continue;
        for (std::size_t i = 0; i < go.componentCount(); ++i) { // several: the first in order
            const Component* comp = &go.component(i);
            for (Rigidbody* b : bodies_) {
                if (static_cast<const Component*>(b) == comp) return b;
            }
        }
    }
    return nullptr;
}

void PhysicsWorld::physicsStep(float dt) {
    // 1. Moves and velocities.
    for (std::size_t i = 0; i < bodies_.size(); ++i)
        bodies_[i]->step(dt, gravity);

    // 2. Shapes of this step.
    entries_.clear();
    for (Collider* c : colliders_) {
        const OrientedBox box = c->worldBox();
        entries_.push_back({c, box, box.bounds(), bodyOf(*c)});
    }

    // 3. Overlapping pairs, in ascending (lo, hi) order since the entries ascend by serial.
    next_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& a = entries_[i];
        for (std::size_t j = i + 1; j < entries_.size(); ++j) {
            const Entry& b = entries_[j];
            if (!a.body && !b.body) continue;
            if (a.body == b.body) continue; // parts of one body do not touch each other
            if (!a.bounds.intersects(b.bounds) || !overlaps(a.box, b.box)) continue;
            Pair p;
            p.key = {a.collider->serial_, b.collider->serial_,
                     a.collider->isTrigger || b.collider->isTrigger};
            p.a = a.collider;
            p.b = b.collider;
            if (a.body && &a.body->gameObject() != &a.collider->gameObject())
                p.bodyA = ObjRef(a.body->gameObject());
            if (b.body && &b.body->gameObject() != &b.collider->gameObject())
                p.bodyB = ObjRef(b.body->gameObject());
            next_.push_back(std::move(p));
        }
    }

    // 4. Compare with the previous step (both sorted by key).
    exits_.clear();
    updates_.clear();
    std::size_t i = 0, j = 0;
    while (i < pairs_.size() || j < next_.size()) {
        if (j == next_.size() || (i < pairs_.size() && pairs_[i].key < next_[j].key)) {
            exits_.push_back(std::move(pairs_[i++]));
        } else if (i == pairs_.size() || next_[j].key < pairs_[i].key) {
            updates_.push_back(next_[j++].key);
        } else {
            std::copy(std::begin(pairs_[i].seen), std::end(pairs_[i].seen), std::begin(next_[j].seen));
            updates_.push_back(next_[j++].key);
            ++i;
        }
    }
    pairs_.swap(next_);

    // 5. Notifications, after the step. Hooks may disable colliders (which removes their pairs
    // and sends their exits) or make new ones (registered for the next step), so every pair is
    // looked up again before each side is told.
    for (std::size_t k = 0; k < exits_.size(); ++k)
        notifyExit(exits_[k]);
    for (std::size_t k = 0; k < updates_.size(); ++k) {
        const Key key = updates_[k];
        for (int target = 0; target < 4; ++target) {
            Pair* p = find(key);
            if (!p) break; // a hook ended the pair; its exits went to those who heard the enter
            const bool sideA = target < 2;
            GameObject* go = nullptr;
            if (target % 2 == 0) {
                go = &(sideA ? p->a : p->b)->gameObject();
            } else {
                go = (sideA ? p->bodyA : p->bodyB).get();
                if (!go) continue;
            }
            const Note note =
                !key.trigger ? Note::ContactStay : (p->seen[target] ? Note::TriggerStay : Note::TriggerEnter);
            p->seen[target] = true;
            Collider& other = *(sideA ? p->b : p->a);
            notifyObject(*go, other, note);
        }
    }
    exits_.clear();
}

void PhysicsWorld::notifyExit(Pair& p) {
    // Objects may have been deactivated or destroyed by earlier hooks; they stay allocated until
    // the end of the frame, and only their live components are told.
    const Note note = p.key.trigger ? Note::TriggerExit : Note::ContactExit;
    if (p.seen[0]) notifyObject(p.a->gameObject(), *p.b, note);
    if (GameObject* b = p.bodyA.get(); b && p.seen[1]) notifyObject(*b, *p.b, note);
    if (p.seen[2]) notifyObject(p.b->gameObject(), *p.a, note);
    if (GameObject* b = p.bodyB.get(); b && p.seen[3]) notifyObject(*b, *p.a, note);
}

void PhysicsWorld::notifyObject(GameObject& go, Collider& other, Note note) {
    World* world = go.world();
    if (!world) return;
    const auto keep = go.shared_from_this();
    // Index walk: hooks may add components to this object.
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        Component& c = go.component(i);
        if (!c.isActiveAndEnabled()) continue;
        switch (note) {
        case Note::TriggerEnter:
            world->guard(c, "onTriggerEnter", [&] { c.onTriggerEnter(other); });
            break;
        case Note::TriggerStay:
            world->guard(c, "onTriggerStay", [&] { c.onTriggerStay(other); });
            break;
        case Note::TriggerExit:
            world->guard(c, "onTriggerExit", [&] { c.onTriggerExit(other); });
            break;
        case Note::ContactStay:
            world->guard(c, "onContactStay", [&] { c.onContactStay(other); });
            break;
        case Note::ContactExit:
            world->guard(c, "onContactExit", [&] { c.onContactExit(other); });
            break;
        }
    }
}

const Collider* PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                      RaycastHit* hit, bool includeTriggers) const {
    const Collider* best = nullptr;
    RaycastHit bestHit;
    bestHit.distance = kInfinity;
    for (const Collider* c : colliders_) {
        if (!includeTriggers && c->isTrigger) continue;
        RaycastHit h;
        if (c->raycast(origin, direction, maxDistance, &h) && h.distance < bestHit.distance) {
            bestHit = h;
            best = c;
        }
    }
    if (best && hit) *hit = bestHit;
    return best;
}

} // namespace sb
