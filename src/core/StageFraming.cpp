#include "core/StageFraming.h"

#include "core/LevelManager.h"
#include "core/TagName.h"
#include "platform/camera/Camera.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace sb {

namespace {
constexpr float kPointRoom = 0.6f; // world units

// Half the width of the widest active bucket box under go (world units), at least kPointRoom.
float bucketRoom(const GameObject& go) {
    if (!go.activeSelf() || go.isDestroyed()) return kPointRoom;
    float room = kPointRoom;
    if (go.compareTag(TagName::Bucket))
        if (const auto* box = go.getComponent<BoxCollider>(); box && box->enabled()) {
            const OrientedBox b = box->worldBox();
            room = std::max(room, std::abs(b.axis[0].x) + std::abs(b.axis[1].x) + std::abs(b.axis[2].x));
        }
    const Transform& t = go.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
        room = std::max(room, bucketRoom(t.child(i).gameObject()));
    return room;
}

// The farthest side reach (world units, from x = centre) of the active boxes under go, the
// ground left out: it reaches far past the screen on purpose. A point of the stage without a
// box gets `room` on each side.
float reach(const GameObject& go, float centre, float room) {
    if (!go.activeSelf() || go.isDestroyed() || go.compareTag(TagName::Ground)) return 0.f;
    if (go.getComponent<RectTransform>()) return 0.f; // a canvas of the stage: laid out on screen
    float r = 0.f;
    if (const auto* box = go.getComponent<BoxCollider>(); box && box->enabled()) {
        const OrientedBox b = box->worldBox();
        const float half = std::abs(b.axis[0].x) + std::abs(b.axis[1].x) + std::abs(b.axis[2].x);
        r = std::abs(b.center.x - centre) + half;
    } else if (go.transform().parent()) {
        // A point of the stage without a box (a mover's waypoint, an aim point): something may
        // travel there, so it stays in view with room for a bucket around it.
        r = std::abs(go.transform().position().x - centre) + room;
    }
    const Transform& t = go.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
        r = std::max(r, reach(t.child(i).gameObject(), centre, room));
    return r;
}
// The top of the highest ground box under go (world y), or -inf when there is none.
float groundTop(const GameObject& go) {
    if (!go.activeSelf() || go.isDestroyed()) return -INFINITY;
    float top = -INFINITY;
    if (go.compareTag(TagName::Ground))
        if (const auto* box = go.getComponent<BoxCollider>(); box && box->enabled()) {
            const OrientedBox b = box->worldBox();
            top = b.center.y + std::abs(b.axis[0].y) + std::abs(b.axis[1].y) + std::abs(b.axis[2].y);
        }
    const Transform& t = go.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
        top = std::max(top, groundTop(t.child(i).gameObject()));
    return top;
}
} // namespace

void StageFraming::onFrame() {
    Camera* cam = gameObject().getComponent<Camera>();
    if (!cam) return;
    if (!levels_.get())
        levels_ = CompRef<LevelManager>(gameObject().world()->findObjectOfType<LevelManager>());
    LevelManager* lm = levels_.get();
    const GameObject* stage = lm ? lm->activeStageObject.get() : nullptr;
    const glm::vec3 at = cam->transform().position();
    if (stage == stage_ && std::abs(at.x - cameraX_) < 1e-4f) return;
    stage_ = stage;
    cameraX_ = at.x;
    needed_ = 1.f;
    groundRow_ = 0.f;
    if (stage && cam->minAspect > 0.f) {
        // Half the reference height and width at the stage's depth, in world units.
        const float depth = std::abs(stage->transform().position().z - at.z);
        const float halfHeight = depth * std::tan(cam->fieldOfView * 0.5f * 0.017453293f);
        const float half = halfHeight * cam->minAspect;
        if (half > 1e-4f) needed_ = reach(*stage, at.x, bucketRoom(*stage)) / half + margin;
        // Where the ground meets the stage on the reference screen: the band below holds the
        // hints above the HUD's bottom band, so it keeps its height, and a tall screen's extra
        // height goes to the sky instead of more ground.
        if (const float top = groundTop(*stage); std::isfinite(top) && halfHeight > 1e-4f)
            groundRow_ = std::clamp(0.5f + (top - at.y) / (2.f * halfHeight), 0.f, 0.9f);
    }
    cam->keepWidth = std::clamp(needed_, std::clamp(minKeep, 0.05f, 1.f), 1.f);
    cam->pinnedRow = pinGround ? groundRow_ : -1.f;
}

} // namespace sb
