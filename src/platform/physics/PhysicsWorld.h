#pragma once

#include "platform/context/EngineSystem.h"
#include "platform/physics/Collider.h"
#include "platform/scene/Ref.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sb {

class EngineContext;

class Rigidbody;

// Overlap physics. Each fixed step: kinematic moves and velocities are applied, every pair of
// registered colliders where at least one side has a rigid body (and the two do not share one)
// is tested, and the result is compared with the previous step's overlap set. Notifications go
// out after the whole step: trigger enter/stay/exit for pairs with a trigger side, contact
// stay/exit for two solid colliders. Disabling or destroying a collider sends its exits at once.
class PhysicsWorld : public EngineSystem {
public:
    explicit PhysicsWorld(EngineContext&) {}
    // The engine's physics world, made on first use.
    static PhysicsWorld& of(EngineContext& engine);

    glm::vec3 gravity{0.f, -9.81f, 0.f};

    void physicsStep(float dt) override;

    // Nearest collider hit by the ray among the registered ones (ties: the earliest registered).
    const Collider* raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                            RaycastHit* hit = nullptr, bool includeTriggers = true) const;
    const Collider* raycastFirst(const glm::vec3& origin, const glm::vec3& direction) const {
        return raycast(origin, direction, kInfinity);
    }

    // Registered colliders (enabled, on active objects) in registration order.
    std::span<Collider* const> colliders() const { return colliders_; }
    // Whether the last step found the two overlapping.
    bool overlapping(const Collider& a, const Collider& b) const;
    std::size_t overlapCount() const { return pairs_.size(); }

    // Called by the components themselves.
    void add(Collider& c);
    void remove(Collider& c);
    void add(Rigidbody& rb);
    void remove(Rigidbody& rb);

private:
    Rigidbody* bodyOf(const Collider& c) const;
    enum class Note { TriggerEnter, TriggerStay, TriggerExit, ContactStay, ContactExit };
    struct Key {
        std::uint32_t lo = 0, hi = 0;
        bool trigger = false;
        auto operator<=>(const Key&) const = default;
    };
    struct Pair {
        Key key;
        Collider* a = nullptr; // serial lo
        Collider* b = nullptr; // serial hi
        ObjRef bodyA, bodyB;   // objects of the rigid bodies, when they are ancestors
        // Which of the four audiences (A's object, A's body object, B's, B's body's) heard the
        // enter; only those hear the exit.
        bool seen[4]{};
    };
    struct Entry {
        Collider* collider;
        OrientedBox box;
        Bounds bounds;
        Rigidbody* body;
    };

    Pair* find(const Key& k);
    void notifyExit(Pair& p);
    void notifyObject(GameObject& go, Collider& other, Note note);

    std::uint32_t nextSerial_ = 1;
    std::vector<Collider*> colliders_; // ascending serials
    std::vector<Rigidbody*> bodies_;
    std::vector<Entry> entries_;
    std::vector<Pair> pairs_, next_, exits_;
    std::vector<Key> updates_;
};

} // namespace sb
