#pragma once

#include "platform/scene/Component.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace sb {

// A body moved by explicit moves and, unless kinematic, by its velocity. There is no collision
// response: bodies pass through each other and only hear about it.
class Rigidbody : public Component {
public:
    glm::vec3 velocity{0.f};
    bool isKinematic = false; // kinematic bodies ignore velocity and gravity
    bool useGravity = false;

    glm::vec3 position() const;
    glm::quat rotation() const;
    // Teleports now; a move requested earlier in this step is dropped (the later request wins).
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& q);
    // Moves at the next physics step, after the per-step hooks; the last request of a step wins.
    void movePosition(const glm::vec3& p) { pendingPosition_ = p; }
    void moveRotation(const glm::quat& q) { pendingRotation_ = q; }
    bool hasPendingMove() const { return pendingPosition_ || pendingRotation_; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    void step(float dt, const glm::vec3& gravity);

    std::optional<glm::vec3> pendingPosition_;
    std::optional<glm::quat> pendingRotation_;
};

} // namespace sb
