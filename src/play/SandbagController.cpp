#include "play/SandbagController.h"

#include "core/EventManager.h"
#include "core/TagName.h"
#include "platform/context/EngineContext.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/time/Time.h"
#include "platform/util/MathUtil.h"
#include "play/SandSpillParticleController.h"

#include <algorithm>

namespace sb {

namespace {
struct SpillRegisterState {
    std::vector<SandSpillParticleController*> list;
};
} // namespace

std::vector<SandSpillParticleController*>& SandbagController::spillList(EngineContext& engine) {
    return engine.classState<SpillRegisterState>().list;
}

void SandbagController::onCreate() {
    // Every new bag starts a fresh register; bags of one stage share the last one made.
    engine().classState<SpillRegisterState>().list = {};
    // Room for a stage's streams before the first cut, in this register and in the streams' list.
    engine().classState<SpillRegisterState>().list.reserve(8);
    SandSpillParticleController::reserveStreams(engine(), 8);
    EventManager::AddListener(EventName::StageLoaded, this, &SandbagController::StageLoaded);
    EventManager::AddListener(EventName::BucketFull, this, &SandbagController::BucketFull);
}

void SandbagController::onStart() {
    const BoxCollider* box = gameObject().getComponentInParent<BoxCollider>();
    // Cleared before the box check, so a bag without a box has no joints to scale and keeps their
    // widths as they are.
    jointScales.clear();
    if (!box) return;
    const float lo = box->center.y - box->size.y * 0.5f;
    const float hi = box->center.y + box->size.y * 0.5f;
    for (Transform* joint : Joints) {
        if (!joint) continue;
        const float y = math::inverseLerp(lo, hi, joint->localPosition().y);
        jointScales.push_back({joint, std::min(0.99f, y)});
    }
}

void SandbagController::onFrame() {
    if (RemainingSandAmount <= 0.f) EventManager::TriggerEvent(EventName::SandbagEmpty);
    if (endPending_) checkPendingEnd();
    const float f = InitialSandAmount != 0.f ? RemainingSandAmount / InitialSandAmount : 0.f;
    for (const JointScale& j : jointScales) {
        const float t = math::clamp01((f - j.YPosNormalized) / (1.f - j.YPosNormalized));
        const glm::vec3 s = j.Joint->localScale();
        j.Joint->setLocalScale({0.5f + 0.5f * t, s.y, s.z});
    }
}

void SandbagController::SpillRegister(SandSpillParticleController* stream) {
    auto& list = spillList(engine());
    if (std::find(list.begin(), list.end(), stream) == list.end()) list.push_back(stream);
    // Room for the stream's joint weights now, in the frame its tear is made, rather than in the
    // frame after, when the stream starts and weighs the joints.
    if (stream) stream->jointWeights.reserve(Joints.size());
}

void SandbagController::SpillUnregister(SandSpillParticleController* stream) {
    auto& list = spillList(engine());
    if (auto it = std::find(list.begin(), list.end(), stream); it != list.end()) list.erase(it);
    // A stream (or bag) that stops because its stage or the game is being torn down says nothing
    // about the player's play: the outcome is only decided by streams that ran dry in play.
    if (isDestroyed() || (stream && stream->isDestroyed())) return;
    if (list.empty() && !levelCompleted) {
        endPending_ = true;
        framesWithoutGrains_ = 0;
    }
}

// A grain hits a bucket in a frame's particle step and the bucket counts it in the next frame's
// hooks, which may run after this one: the end is reported on the second frame in a row that
// finds no grain alive, if no bucket has filled and no stream has started again by then.
void SandbagController::checkPendingEnd() {
    if (levelCompleted || !spillList(engine()).empty()) {
        endPending_ = false;
        return;
    }
    if (engine().time().deltaTime == 0.f) return; // paused: nothing lands
    bool grainsAlive = false;
    for (const SandSpillParticleController* s : SandSpillParticleController::streams(engine())) {
        const ParticleEmitter* em = s->isDestroyed() ? nullptr : s->emitter();
        if (em && em->particleCount() > 0) {
            grainsAlive = true;
            break;
        }
    }
    if (grainsAlive) {
        framesWithoutGrains_ = 0;
        return;
    }
    if (++framesWithoutGrains_ < 2) return;
    endPending_ = false;
    EventManager::TriggerEvent(EventName::GameFail);
}

void SandbagController::StageLoaded(EventParam) {
    levelCompleted = false;
}

void SandbagController::BucketFull(EventParam) {
    levelCompleted = true;
}

void SandbagController::onTriggerEnter(Collider& other) {
    if (other.gameObject().compareTag(TagName::LeftFixedKnife)) {
        EventManager::TriggerEvent(EventName::LeftKnifeTrigger);
    } else if (other.gameObject().compareTag(TagName::RightFixedKnife)) {
        EventManager::TriggerEvent(EventName::RightKnifeTrigger);
    }
}

} // namespace sb
