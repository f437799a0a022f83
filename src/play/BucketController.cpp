#include "play/BucketController.h"

#include "core/EventManager.h"
#include "core/TagName.h"
#include "platform/anim/SkinnedMesh.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/scene/GameObject.h"

#include <glm/geometric.hpp>

#include <limits>

namespace sb {

void BucketController::onCreate() {
    if (GameObject* mesh = kumlar.get()) skinmesh = CompRef<SkinnedMesh>(mesh->getComponent<SkinnedMesh>());
    EventManager::AddListener(EventName::SandbagEmpty, this, &BucketController::SandbagEmpty);
    EventManager::AddListener(EventName::LevelFailed, this, &BucketController::LevelFailed);
    EventManager::AddListener(EventName::TearWin, this, &BucketController::TearWin);
}

void BucketController::onStart() {
    // The tweening library needs no set-up here; the movers use it as it comes.
    // A stage with several buckets has a win effect over each: a bucket takes the one nearest to
    // it, and every effect of the stage stays off until its bucket fills (an effect left on
    // bursts as the stage appears).
    if (Transform* parent = transform().parent()) {
        float nearest = std::numeric_limits<float>::max();
        for (Transform* child : parent->children()) {
            if (!child->gameObject().compareTag(TagName::WinEffect)) continue;
            child->gameObject().setActive(false);
            const float d = glm::distance(child->position(), transform().position());
            if (d < nearest) {
                nearest = d;
                WinEffect = ObjRef(child->gameObject());
            }
        }
    }
}

void BucketController::onFrame() {
    // A bucket whose stage is being replaced (Continue tapped while its win effect still plays)
    // says nothing more: its full state would be heard by the next stage's bag as that stage's.
    if (completed_ || isDestroyed()) {
        setEnabled(false);
        return;
    }
    curFillRatio = bucketCurve.evaluate(p * static_cast<float>(m)) * 100.f;
    if (SkinnedMesh* mesh = skinmesh.get()) mesh->setBlendShapeWeight(0, curFillRatio);
    if (curFillRatio < requiredFillRatio) {
        EventManager::TriggerEvent(EventName::BucketIsEmpty);
        return;
    }
    if (stageLost_) return;
    EventManager::TriggerEvent(EventName::BucketFull);
    GameObject* effect = WinEffect.get();
    if (effect) effect->setActive(true);
    // Showing the mark changes no child list: the children are walked in place, every frame of
    // the win effect.
    for (std::size_t i = 0; i < transform().childCount(); ++i) {
        GameObject& child = transform().child(i).gameObject();
        if (child.compareTag(TagName::BucketFull)) child.setActive(true);
    }
    const ParticleEmitter* emitter = effect ? effect->getComponent<ParticleEmitter>() : nullptr;
    if (!emitter || emitter->isStopped()) {
        completed_ = true;
        EventManager::TriggerEvent(EventName::LevelCompleted);
        if (transform().childCount() > 0) transform().child(0).gameObject().setActive(true);
        setEnabled(false);
    }
}

void BucketController::onParticleCollision(GameObject&) {
    ++m;
}

void BucketController::LevelFailed(EventParam) {
    stageLost_ = true;
}

void BucketController::TearWin(EventParam) {
    stageLost_ = false;
}

void BucketController::SandbagEmpty(EventParam) {
    // Uses the ratio from the last onFrame; hits since then are not yet in it.
    if (curFillRatio < requiredFillRatio) EventManager::TriggerEvent(EventName::BucketAndSandbagEmpty);
}

} // namespace sb
