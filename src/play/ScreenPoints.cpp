// Kept apart from the physics code: the camera header and the physics geometry header each
// declare their own ray type.
#include "play/ScreenPoints.h"

#include "platform/camera/Camera.h"

namespace sb {

glm::vec3 worldToScreenPoint(Engine& engine, const glm::vec3& world) {
    const Camera* cam = Camera::main(engine);
    return cam ? cam->worldToScreenPoint(world) : world;
}

glm::vec3 screenToWorldPoint(Engine& engine, const glm::vec3& screen) {
    const Camera* cam = Camera::main(engine);
    return cam ? cam->screenToWorldPoint(screen) : screen;
}

} // namespace sb
