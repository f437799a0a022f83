#include "play/SandSpillParticleController.h"

#include "core/EventManager.h"
#include "platform/context/EngineContext.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/time/Time.h"
#include "platform/util/MathUtil.h"
#include "platform/util/Random.h"
#include "play/BonusKinds.h"
#include "play/Props.h"
#include "play/SandbagController.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace sb {

ParticleEmitter* SandSpillParticleController::emitter() const {
    return gameObject().getComponent<ParticleEmitter>();
}

namespace {
struct StreamsState {
    std::vector<SandSpillParticleController*> list;
};

// The tear is the stream's parent; a stream without one stands for its own tear.
Transform& tearOf(const Component& c) {
    Transform* p = c.transform().parent();
    return p ? *p : c.transform();
}
} // namespace

const std::vector<SandSpillParticleController*>& SandSpillParticleController::streams(EngineContext& engine) {
    return engine.classState<StreamsState>().list;
}

void SandSpillParticleController::reserveStreams(EngineContext& engine, std::size_t count) {
    engine.classState<StreamsState>().list.reserve(count);
}

void SandSpillParticleController::onCreate() {
    engine().classState<StreamsState>().list.push_back(this);
    EventManager::AddListener(EventName::SandbagUnderPoint, this,
                              &SandSpillParticleController::SandbagUnderPoint);
}

void SandSpillParticleController::onDestroy() {
    std::erase(engine().classState<StreamsState>().list, this);
    EventManager::RemoveListener(EventName::SandbagUnderPoint, this,
                                 &SandSpillParticleController::SandbagUnderPoint);
}

void SandSpillParticleController::onStart() {
    EngineContext& engine = this->engine();
    ParticleEmitter* em = emitter();
    particleLimit = em ? static_cast<std::size_t>(std::max(0, em->maxParticles)) : 0u;
    SandHolePoint = ObjRef(engine.world().findWithTag("SandHolePoint"));

    SandbagController* bag = gameObject().getComponentInParent<SandbagController>();
    sandbagController = CompRef<SandbagController>(bag);
    if (bag) {
        remainingSandAmount = bag->RemainingSandAmount;
        initialSandAmount = bag->InitialSandAmount;
    }
    Transform& tear = tearOf(*this);
    initialPosX = tear.localPosition().x;
    const float tearY = tear.position().y;

    // Nearer joints weigh more (sum of distances over the joint's own distance). A joint at the
    // tear's very height would get an unbounded weight; it takes the whole pull instead.
    jointWeights.clear();
    if (bag) {
        jointWeights.reserve(bag->Joints.size());
        float sum = 0.f;
        int level = 0;
        for (Transform* joint : bag->Joints) {
            if (!joint) continue;
            const float d = std::fabs(joint->position().y - tearY);
            jointWeights.push_back({joint, 0.f, d});
            sum += d;
            if (d == 0.f) ++level;
        }
        for (JointWeight& w : jointWeights) {
            if (level > 0) {
                w.Weight = w.Distance == 0.f ? 1.f : 0.f;
            } else {
                w.Weight = sum / w.Distance;
            }
        }
    }

    if (const BoxCollider* box = gameObject().getComponentInParent<BoxCollider>()) {
        const float c = box->transform().position().y + box->center.y * 1.4f;
        const float h = box->size.y * 1.4f * 0.5f;
        distance = math::inverseLerp(c - h, c + h, tearY);
        distanceX = math::inverseLerp(0.f, box->size.x * 0.5f, std::fabs(tear.localPosition().x));
    }
}

void SandSpillParticleController::onFrame() {
    EngineContext& engine = this->engine();
    const float dt = engine.time().deltaTime;
    if (dt == 0.f) return; // paused: nothing drains or moves
    ParticleEmitter* em = emitter();
    if (!em) return;

    const float f = fill();
    if (distance < f) {
        const float ratio = (f - distance) / (1.f - distance);
        em->rateOverTime = kFullRate * ratio;
        if (static_cast<double>(em->startSpeed) > 0.01) em->startSpeed = kFullSpeed * ratio;
    } else {
        // The level reached the tear: particles in flight keep falling, the stream is done.
        em->stop();
        setEnabled(false);
    }

    const ParticleArrays live = em->liveArrays();
    const std::size_t n = std::min(live.count, particleLimit);
    int fresh = 0;
    for (std::size_t k = 0; k < n; ++k) {
        live.pz[k] = 0.f;
        if (live.py[k] < kFallLimit) live.remainingLifetime[k] = -1.f;
        // New grains have age 0 exactly; a grain whose start lifetime the ground or a pile set
        // to 0 reads below 0 and keeps draining. Comparing with 0 rather than with this frame's
        // step keeps a grain from counting twice when the step grows from one frame to the next.
        fresh += live.startLifetime[k] - live.remainingLifetime[k] <= 0.f ? 1 : 0;
    }
    em->keepFirst(n);

    if (SandbagController* bag = sandbagController.get()) {
        if (bag->RemainingSandAmount > kSpendFloor) {
            bag->RemainingSandAmount -= static_cast<float>(fresh);
        } else {
            bag->RemainingSandAmount = 0.f;
        }
        remainingSandAmount = bag->RemainingSandAmount;
    }

    if (!jointWeights.empty()) {
        float weighted = 0.f, total = 0.f;
        for (const JointWeight& w : jointWeights) {
            weighted += w.Weight * w.Joint->localScale().x;
            total += w.Weight;
        }
        if (total > 0.f) {
            Transform& tear = tearOf(*this);
            glm::vec3 p = tear.localPosition();
            p.x = weighted / total * initialPosX;
            tear.setLocalPosition(p);
        }
    }
}

void SandSpillParticleController::onDisable() {
    if (SandbagController* bag = gameObject().getComponentInParent<SandbagController>())
        bag->SpillUnregister(this);
}

void SandSpillParticleController::SandbagUnderPoint(EventParam p) {
    ParticleEmitter* em = emitter();
    if (!p.ParamBool || !em) return;
    if (static_cast<double>(em->startSpeed) > 0.01) {
        em->startSpeed = distanceX * kUnderSpeed;
        em->maxParticles = kUnderMaxParticles;
    }
}

namespace {
// A conveyor carries and a fan blows towards its right axis: turn the prop about y (or z) by 180
// degrees to make it work the other way.
float propDirection(const GameObject& go) {
    return go.transform().right().x < 0.f ? -1.f : 1.f;
}
} // namespace

void SandSpillParticleController::onParticleTrigger() {
    ParticleEmitter* em = emitter();
    if (!em) return;
    const std::size_t n = em->getEnteringParticles(entering_);
    EngineContext& engine = this->engine();
    const int slots = TriggerColliderCount;
    for (std::size_t k = 0; k < n; ++k) {
        Particle& p = entering_[k];
        // Nearest trigger object; a tie keeps the lower slot.
        int best = 0;
        float bestDistance = std::numeric_limits<float>::max();
        for (int s = 0; s < slots; ++s) {
            const Collider* c = em->trigger.collider(s);
            if (!c) continue;
            const float d = glm::distance(c->transform().position(), p.position);
            if (d < bestDistance) {
                bestDistance = d;
                best = s;
            }
        }
        const Collider* target = em->trigger.collider(best);
        if (!target) continue;
        const GameObject& go = target->gameObject();
        if (go.compareTag(TagName::Bucket)) {
            p.remainingLifetime = -1.f;
            continue;
        }
        const PropKind* kind = propKind(go, propTable);
        if (!kind) continue;
        switch (kind->effect) {
        case GrainEffect::None:
            break;
        case GrainEffect::Teleport: {
            GameObject* exit = SandHolePoint.get();
            if (!exit) break;
            const glm::vec3 q = go.transform().inverseTransformPoint(target->closestPoint(p.position));
            p.position = exit->transform().transformPoint(q);
            if (math::wrapAngle(exit->transform().eulerAngles().z) == 90.f) {
                p.velocity = {-p.velocity.y, -p.velocity.x, p.velocity.z};
            }
            break;
        }
        case GrainEffect::Settle:
            p.startLifetime = 0.f;
            break;
        case GrainEffect::Slow: {
            const float factor = engine.random().range(0.2f, 1.f);
            p.velocity.x *= factor;
            p.velocity.y *= factor;
            break;
        }
        case GrainEffect::Carry:
            p.velocity.x = propDirection(go) * kBeltSpeed;
            p.velocity.y = std::max(p.velocity.y, 0.f);
            break;
        case GrainEffect::Blow:
            p.velocity.x += propDirection(go) * kFanPush;
            break;
        case GrainEffect::Bounce:
            p.velocity.y = std::max(std::fabs(p.velocity.y) * kBounceKeep, kBounceFloor);
            break;
        case GrainEffect::Split:
            p.velocity.x =
                (splitNext_++ % 2 == 0 ? 1.f : -1.f) * std::max(std::fabs(p.velocity.x), kSplitSpeed);
            break;
        case GrainEffect::Gather:
            // Out of the spout under the funnel's middle, falling as fast as it came, no sideways.
            if (const auto* box = dynamic_cast<const BoxCollider*>(target)) {
                const OrientedBox b = box->worldBox();
                p.position.x = b.center.x;
                p.position.y = b.center.y - std::abs(b.axis[1].y) - kSpoutDrop;
            }
            p.velocity.x = 0.f;
            p.velocity.z = 0.f;
            p.velocity.y = -std::fabs(p.velocity.y);
            break;
        }
    }
    em->setEnteringParticles(std::span<const Particle>(entering_.data(), n));
}

void SandSpillParticleController::onParticleCollision(GameObject& other) {
    // Grains that hit one candy (or bonus coin) in the same frame are reported one by one after
    // the step; the first knocks it away, the others find it gone and count nothing.
    if (other.compareTag(TagName::Coin)) {
        if (BonusCoin* coin = other.getComponent<BonusCoin>()) coin->Knock();
        return;
    }
    if (!other.compareTag(TagName::Candy) || !other.activeInHierarchy()) return;
    EventParam p;
    p.ParamInt = 10;
    EventManager::TriggerEvent(EventName::IsBonusMu, p);
    other.setActive(false);
}

} // namespace sb
