#pragma once

#include "play/Props.h"

#include "core/EventParam.h"
#include "platform/particles/Particle.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace sb {

class ParticleEmitter;
class SandbagController;
class Transform;

// How strongly a sandbag joint pulls a tear inwards: nearer joints weigh more.
struct JointWeight {
    Transform* Joint = nullptr;
    float Weight = 0.f;
    float Distance = 0.f;
};

// The sand stream of one tear, next to its particle emitter. It pours while the bag's level is
// above the tear, spends the bag's budget one unit per new particle, follows the tear inwards
// as the bag thins, steers particles that reach the stage's props, and stops and unregisters
// when the level reaches the tear.
class SandSpillParticleController : public Component {
public:
    static constexpr float kFullRate = 150.f;  // particles per second at a full bag, tear at 0
    static constexpr float kFullSpeed = 4.f;   // start speed at a full bag, tear at 0
    static constexpr float kSpendFloor = 50.f; // at or below this the budget is emptied at once
    static constexpr float kUnderSpeed = 4.f;
    static constexpr int kUnderMaxParticles = 2500;
    static constexpr float kFallLimit = -15.f;
    static constexpr float kBeltSpeed = 2.5f;  // units per second along a conveyor
    static constexpr float kFanPush = 3.f;     // units per second added sideways by a fan
    static constexpr float kBounceKeep = 0.8f; // of the speed a grain falls onto a bouncer with
    static constexpr float kBounceFloor = 3.f; // the least a bouncer throws a grain up
    static constexpr float kSplitSpeed = 1.5f; // the least sideways speed a splitter gives
    static constexpr float kSpoutDrop = 0.02f; // below the funnel's bottom, where its grains leave it

    int TriggerColliderCount = 0;
    // The props' table the grains' effects come from (the knife's).
    std::span<const PropKind> propTable = kProps;

    CompRef<SandbagController> sandbagController;
    float remainingSandAmount = 0.f;
    float initialSandAmount = 0.f;
    float distance = 0.f;
    float distanceX = 0.f;
    std::vector<JointWeight> jointWeights;
    // The emitter's maximum particle count at the stream's start: each frame's pass over the
    // live particles (in place, in the emitter's arrays) sees at most this many and keeps them.
    std::size_t particleLimit = 0;
    float initialPosX = 0.f;
    ObjRef SandHolePoint;

    // The particle system next to this component.
    ParticleEmitter* emitter() const;

    // Every stream of the engine's world from its creation to its destruction, in no order: what
    // a bag asks about its grains each frame while its stage's end is pending, without a walk
    // over the whole world.
    static const std::vector<SandSpillParticleController*>& streams(EngineContext& engine);
    static void reserveStreams(EngineContext& engine, std::size_t count);
    float fill() const { return initialSandAmount != 0.f ? remainingSandAmount / initialSandAmount : 0.f; }

    void SandbagUnderPoint(EventParam p);

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onDisable() override;
    void onDestroy() override;
    void onParticleTrigger() override;
    void onParticleCollision(GameObject& other) override;

private:
    unsigned splitNext_ = 0;         // the side the next grain leaves a splitter towards
    std::vector<Particle> entering_; // reused buffer of the trigger report
};

} // namespace sb
