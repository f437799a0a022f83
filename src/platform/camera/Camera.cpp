#include "platform/camera/Camera.h"

#include "platform/context/EngineContext.h"
#include "platform/input/Screen.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sb {

namespace {

// The cameras whose enabled hook has run and no disabled hook since, per engine.
struct LiveCameras {
    std::vector<Camera*> cameras;
};

std::size_t depthOf(const Transform& t) {
    std::size_t d = 0;
    for (const Transform* p = t.parent(); p; p = p->parent())
        ++d;
    return d;
}

std::size_t componentIndex(const Component& c) {
    const GameObject& go = c.gameObject();
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        if (&go.component(i) == &c) return i;
    }
    return go.componentCount();
}

// Whether a comes before b in a depth-first walk of the world (roots in order, an object's
// components before its children's).
bool walkedBefore(const Component& a, const Component& b) {
    const Transform* ta = &a.transform();
    const Transform* tb = &b.transform();
    if (ta == tb) return componentIndex(a) < componentIndex(b);
    std::size_t da = depthOf(*ta);
    std::size_t db = depthOf(*tb);
    // Bring both to the same depth; an ancestor comes before its descendants.
    while (da > db) {
        ta = ta->parent();
        --da;
        if (ta == tb) return false;
    }
    while (db > da) {
        tb = tb->parent();
        --db;
        if (tb == ta) return true;
    }
    // The two are now at equal depth on different branches, so climbing in step ends at siblings,
    // or at two roots whose parents are both null.
    while (ta->parent() != tb->parent()) {
        ta = ta->parent();
        tb = tb->parent();
    }
    if (ta->parent()) return ta->siblingIndex() < tb->siblingIndex();
    const World* w = a.gameObject().world();
    return w && w->rootIndex(ta->gameObject()) < w->rootIndex(tb->gameObject());
}

} // namespace

Camera* Camera::main(EngineContext& engine) {
    Camera* found = nullptr;
    bool foundTagged = false;
    for (Camera* c : engine.classState<LiveCameras>().cameras) {
        if (!c->isActiveAndEnabled() || !c->gameObject().activeInHierarchy()) continue;
        const bool tagged = c->gameObject().compareTag("MainCamera");
        if (found && (foundTagged && !tagged)) continue;
        if (!found || (tagged && !foundTagged) || walkedBefore(*c, *found)) {
            found = c;
            foundTagged = tagged;
        }
    }
    return found;
}

glm::vec2 Camera::pixelSize() const {
    return Screen::of(engine()).size();
}

float Camera::aspect() const {
    const glm::vec2 s = pixelSize();
    return s.y > 0.f ? s.x / s.y : 1.f;
}

float Camera::tanHalfVertical(float a) const {
    return std::tan(glm::radians(fieldOfView) * 0.5f) * window(a).height;
}

float Camera::tanCentreVertical(float a) const {
    const Window w = window(a);
    // The view axis runs through the picture's centre row.
    return std::tan(glm::radians(fieldOfView) * 0.5f) * (2.f * w.bottom + w.height - 1.f);
}

float Camera::row() const {
    return std::isfinite(pinnedRow) && pinnedRow >= 0.f ? std::min(pinnedRow, 0.9f) : -1.f;
}

// The aspect whose width a narrow screen keeps: its own (the whole width), or more when only a
// share of the width must stay in view, up to where the picture's top edge meets the screen's.
float Camera::widened(float a) const {
    const float keep = std::isfinite(keepWidth) ? std::clamp(keepWidth, 0.05f, 1.f) : 1.f;
    const float g = row();
    // With the row pinned, the screen shows (1 - g) / (1 - g a / minAspect) of the picture's
    // height or more; centred, the whole height.
    const float most = g > 0.f ? (minAspect - g * a) / (1.f - g) : minAspect;
    return std::clamp(a / keep, a, most);
}

Camera::Window Camera::window(float a) const {
    if (!narrow(a)) return {};
    Window w;
    w.height = minAspect / widened(a);
    const float g = row();
    // The pinned row stands g of the reference height above the bottom edge at the screen's
    // width scale (a / minAspect of the screen's height per picture height at full width).
    w.bottom = g >= 0.f ? g * (1.f - w.height * a / minAspect) : (1.f - w.height) * 0.5f;
    return w;
}

float Camera::referenceScale(float refW, float refH) const {
    const glm::vec2 size = pixelSize();
    if (refW <= 0.f || refH <= 0.f || size.y <= 0.f) return 1.f;
    const float a = size.x / size.y;
    if (!narrow(a)) return size.x / refW;
    return size.y / refH * widened(a) / minAspect;
}

glm::vec2 Camera::referenceToScreen(glm::vec2 point, float refW, float refH) const {
    const glm::vec2 size = pixelSize();
    const float k = referenceScale(refW, refH);
    const float a = size.y > 0.f ? size.x / size.y : 1.f;
    // The reference picture's centre is on the view axis.
    const float axis = size.y * 0.5f * (1.f - tanCentreVertical(a) / tanHalfVertical(a));
    return {size.x * 0.5f + (point.x - refW * 0.5f) * k, axis + (point.y - refH * 0.5f) * k};
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
    const Transform& t = transform();
    const glm::vec3 local = glm::inverse(t.rotation()) * (world - t.position());
    const float tanHalf = tanHalfVertical(aspect());
    const float centre = tanCentreVertical(aspect());
    const glm::vec2 size = pixelSize();
    // A point on the camera plane has no screen position; keep it finite and far away.
    const float z = std::fabs(local.z) < 1e-6f ? (local.z < 0.f ? -1e-6f : 1e-6f) : local.z;
    const float nx = local.x / (z * tanHalf * aspect());
    const float ny = (local.y / z - centre) / tanHalf;
    return {(nx + 1.f) * 0.5f * size.x, (ny + 1.f) * 0.5f * size.y, local.z};
}

glm::vec3 Camera::screenToWorldPoint(const glm::vec3& screen) const {
    const Transform& t = transform();
    const glm::vec2 size = pixelSize();
    const float tanHalf = tanHalfVertical(aspect());
    const float centre = tanCentreVertical(aspect());
    const float nx = size.x > 0.f ? screen.x / size.x * 2.f - 1.f : 0.f;
    const float ny = size.y > 0.f ? screen.y / size.y * 2.f - 1.f : 0.f;
    const glm::vec3 local{nx * screen.z * tanHalf * aspect(), (ny * tanHalf + centre) * screen.z, screen.z};
    return t.position() + t.rotation() * local;
}

Ray Camera::screenPointToRay(glm::vec2 screen) const {
    const glm::vec3 origin = transform().position();
    // Any positive depth gives the same direction; at depth 0 the point would be the origin itself
    // and the difference could not be normalized.
    const glm::vec3 far = screenToWorldPoint({screen.x, screen.y, 1.f});
    return {origin, glm::normalize(far - origin)};
}

void Camera::onCreate() {
    // Presses on colliders are cast from the main camera; routing must exist for them.
    engine().requestPointerRouting();
}

void Camera::onEnable() {
    engine().classState<LiveCameras>().cameras.push_back(this);
}

void Camera::onDisable() {
    auto& cameras = engine().classState<LiveCameras>().cameras;
    cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

glm::vec3 mainWorldToScreenPoint(EngineContext& engine, const glm::vec3& world) {
    const Camera* cam = Camera::main(engine);
    return cam ? cam->worldToScreenPoint(world) : world;
}

glm::vec3 mainScreenToWorldPoint(EngineContext& engine, const glm::vec3& screen) {
    const Camera* cam = Camera::main(engine);
    return cam ? cam->screenToWorldPoint(screen) : screen;
}

} // namespace sb
