/*
 * The minus sign turns a positive moveSpeed backwards about x: 90 over a 0.02 s frame gives -1.8
 * degrees.
 */
#include "play/movers/GearMovement.h"

#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"

#include <glm/gtc/quaternion.hpp>

namespace sb {

void GearMovement::onFrame() {
    const float degrees = -moveSpeed * time().deltaTime;
    Transform& t = transform();
    t.setLocalRotation(t.localRotation() * glm::angleAxis(glm::radians(degrees), glm::vec3(1.f, 0.f, 0.f)));
}

} // namespace sb
