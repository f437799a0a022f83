#pragma once

#include "platform/physics/Collider.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace sb {

// Collider slots whose volumes the emitter watches: particles that are inside a slot's
// collider now and were not inside it in the previous frame are reported as entering.
struct ParticleTriggerModule {
    static constexpr int kMaxSlots = 32;

    bool enabled = false;
    std::vector<CompRef<Collider>> colliders;

    // Slots beyond the current count are added (empty ones in between); slots past kMaxSlots
    // are ignored.
    void setCollider(int slot, Collider* c);
    Collider* collider(int slot) const;
    int colliderCount() const { return static_cast<int>(colliders.size()); }
};

// Particles bounce off colliders and the hits are reported to the components of the emitter's
// object and of the hit object.
struct ParticleCollisionModule {
    bool enabled = false;
    // Every solid (non-trigger) collider of the physics world instead of the list below.
    bool world = false;
    std::vector<CompRef<Collider>> colliders;
    float bounce = 1.f;       // share of the velocity along the normal kept (reversed)
    float dampen = 0.f;       // share of the whole speed lost in a hit
    float lifetimeLoss = 0.f; // share of the start lifetime lost in a hit
    float radius = 0.f;       // particle radius for the tests, world units
    bool sendCollisionMessages = true;

    void setCollider(int slot, Collider* c);
};

} // namespace sb
