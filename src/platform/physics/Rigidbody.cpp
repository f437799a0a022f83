/*
 * Moves an object through its transform, either at once through the setters or once per physics
 * step from a queued request or the velocity. Each setter cancels the queued request of its own
 * kind alone, so a queued rotation outlives setPosition. Enabling registers the body with the
 * physics world and disabling takes it out again.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/context/EngineContext.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace sb {

glm::vec3 Rigidbody::position() const {
    return transform().position();
}

glm::quat Rigidbody::rotation() const {
    return transform().rotation();
}

void Rigidbody::setPosition(const glm::vec3& p) {
    pendingPosition_.reset();
    transform().setPosition(p);
}

void Rigidbody::setRotation(const glm::quat& q) {
    pendingRotation_.reset();
    transform().setRotation(q);
}

void Rigidbody::step(float dt, const glm::vec3& gravity) {
    if (pendingRotation_) {
        transform().setRotation(*pendingRotation_);
        pendingRotation_.reset();
    }
    if (pendingPosition_) {
        // An explicit move replaces the velocity's displacement for this step.
        transform().setPosition(*pendingPosition_);
        pendingPosition_.reset();
        return;
    }
    if (isKinematic) return;
    // Velocity changes before the position uses it: from rest, with gravity -9.81 and dt 0.02,
    // this step already moves at -0.1962.
    if (useGravity) velocity += gravity * dt;
    if (velocity != glm::vec3(0.f)) transform().setPosition(transform().position() + velocity * dt);
}

void Rigidbody::onEnable() {
    if (World* w = gameObject().world()) PhysicsWorld::of(w->engine()).add(*this);
}

void Rigidbody::onDisable() {
    if (World* w = gameObject().world()) {
        if (auto* pw = w->engine().system<PhysicsWorld>()) pw->remove(*this);
    }
}

} // namespace sb
