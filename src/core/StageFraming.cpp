#include "core/StageFraming.h"

#include "core/LevelManager.h"
#include "core/TagName.h"
#include "platform/camera/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace sb {

namespace {
constexpr float kPointRoom = 0.6f; // world units

// The farthest side reach (world units, from x = centre) of the active boxes under go, the
// ground left out: it reaches far past the screen on purpose.
float reach(const GameObject& go, float centre) {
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
        r = std::abs(go.transform().position().x - centre) + kPointRoom;
    }
    const Transform& t = go.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
        r = std::max(r, reach(t.child(i).gameObject(), centre));
    return r;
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
    if (stage && cam->minAspect > 0.f) {
        // Half the reference width at the stage's depth, in world units.
        const float depth = std::abs(stage->transform().position().z - at.z);
        const float half = depth * std::tan(cam->fieldOfView * 0.5f * 0.017453293f) * cam->minAspect;
        if (half > 1e-4f) needed_ = reach(*stage, at.x) / half + margin;
    }
    cam->keepWidth = std::clamp(needed_, std::clamp(minKeep, 0.05f, 1.f), 1.f);
}

} // namespace sb
