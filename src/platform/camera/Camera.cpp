#include "platform/camera/Camera.h"

#include "platform/engine/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Screen.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace sb {

Camera* Camera::main(Engine& engine) {
    Camera* first = nullptr;
    for (Camera* c : engine.world().findObjectsOfType<Camera>()) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject().compareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

Camera* Camera::main() {
    return main(Engine::current());
}

glm::vec2 Camera::pixelSize() const {
    return Screen::of(Engine::current()).size();
}

float Camera::aspect() const {
    const glm::vec2 s = pixelSize();
    return s.y > 0.f ? s.x / s.y : 1.f;
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
    const Transform& t = transform();
    const glm::vec3 local = glm::inverse(t.rotation()) * (world - t.position());
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const glm::vec2 size = pixelSize();
    // A point on the camera plane has no screen position; keep it finite and far away.
    const float z = std::fabs(local.z) < 1e-6f ? (local.z < 0.f ? -1e-6f : 1e-6f) : local.z;
    const float nx = local.x / (z * tanHalf * aspect());
    const float ny = local.y / (z * tanHalf);
    return {(nx + 1.f) * 0.5f * size.x, (ny + 1.f) * 0.5f * size.y, local.z};
}

glm::vec3 Camera::screenToWorldPoint(const glm::vec3& screen) const {
    const Transform& t = transform();
    const glm::vec2 size = pixelSize();
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float nx = size.x > 0.f ? screen.x / size.x * 2.f - 1.f : 0.f;
    const float ny = size.y > 0.f ? screen.y / size.y * 2.f - 1.f : 0.f;
    const glm::vec3 local{nx * screen.z * tanHalf * aspect(), ny * screen.z * tanHalf, screen.z};
    return t.position() + t.rotation() * local;
}

Ray Camera::screenPointToRay(glm::vec2 screen) const {
    const glm::vec3 origin = transform().position();
    const glm::vec3 far = screenToWorldPoint({screen.x, screen.y, 1.f});
    return {origin, glm::normalize(far - origin)};
}

void Camera::onCreate() {
    // Presses on colliders are cast from the main camera; routing must exist for them.
    EventSystem::of(gameObject().world()->engine());
}

glm::vec3 mainWorldToScreenPoint(Engine& engine, const glm::vec3& world) {
    const Camera* cam = Camera::main(engine);
    return cam ? cam->worldToScreenPoint(world) : world;
}

glm::vec3 mainScreenToWorldPoint(Engine& engine, const glm::vec3& screen) {
    const Camera* cam = Camera::main(engine);
    return cam ? cam->screenToWorldPoint(screen) : screen;
}

} // namespace sb
