#pragma once

#include "core/EventParam.h"
#include "core/StageGauges.h"
#include "platform/scene/Component.h"

#include <vector>

namespace sb {

class SandSpillParticleController;
class Transform;

// A deformation joint of the bag and its height inside the bag's box (0 at the bottom face,
// capped at 0.99 so that the width formula never divides by zero).
struct JointScale {
    Transform* Joint = nullptr;
    float YPosNormalized = 0.f;
};

// The bag the knife tears: it holds the stage's sand budget (in sand units, one per particle),
// narrows its joints as it empties, says when it is empty, and keeps the register of pouring
// streams whose emptying ends a stage that the bucket did not fill. The stage's end is reported
// (GameFail) only once the grains still in the air have landed or died: until then they may yet
// fill the bucket.
class SandbagController : public Component, public SandbagGauge {
public:
    // Designer data.
    float RemainingSandAmount = 0.f;
    float InitialSandAmount = 0.f;
    std::vector<Transform*> Joints;

    std::vector<JointScale> jointScales;
    bool levelCompleted = false;

    // The streams registered as pouring, shared by every bag of the engine.
    static std::vector<SandSpillParticleController*>& spillList(EngineContext& engine);

    void SpillRegister(SandSpillParticleController* stream);
    void SpillUnregister(SandSpillParticleController* stream);
    // The streams have all stopped and the stage's end waits for the grains in flight.
    bool EndPending() const { return endPending_; }
    bool IsEmpty() const { return RemainingSandAmount <= 0.f; }

    void StageLoaded(EventParam);
    void BucketFull(EventParam);

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(Collider& other) override;

    float RemainingSand() const override { return RemainingSandAmount; }
    float InitialSand() const override { return InitialSandAmount; }

private:
    void checkPendingEnd();

    bool endPending_ = false;
    int framesWithoutGrains_ = 0;
};

} // namespace sb
