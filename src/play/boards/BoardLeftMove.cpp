/*
 * Turns the part each frame by speed times the frame time; Left wins over Right, and with neither
 * set it stays still.
 */
#include "play/boards/BoardLeftMove.h"

#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"

#include <glm/gtc/quaternion.hpp>

namespace sb {

void BoardLeftMove::onFrame() {
    glm::vec3 axis;
    if (Left) {
        axis = {0.f, 0.f, -1.f};
    } else if (Right) {
        axis = {0.f, 0.f, 1.f};
    } else {
        return;
    }
    const float degrees = speed * time().deltaTime;
    Transform& t = transform();
    // Multiplying on the right applies the turn in local space.
    t.setLocalRotation(t.localRotation() * glm::angleAxis(glm::radians(degrees), axis));
}

} // namespace sb
