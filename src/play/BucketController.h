#pragma once

#include "core/EventParam.h"
#include "core/StageGauges.h"
#include "platform/anim/AnimationCurve.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace sb {

class SkinnedMesh;

// Collects the sand: counts the particle hits on its collider, maps them through its curve to
// a fill ratio in percent, shows it on the sand mesh, and once the stage's requirement is met
// plays the win effect and, when that has finished, reports the stage completed and stops.
// It reports once: the level manager enables the stage's buckets on every camera arrival, and a
// completed bucket that is enabled again only switches itself off.
class BucketController : public Component, public BucketGauge {
public:
    // Designer data.
    int m = 0;
    ObjRef kumlar;
    float p = 0.01f;
    AnimationCurve bucketCurve = AnimationCurve::linear(0.f, 0.f, 1.f, 1.f);
    float requiredFillRatio = 50.f;

    CompRef<SkinnedMesh> skinmesh;
    float curFillRatio = 0.f;
    ObjRef WinEffect;

    bool IsFull() const override { return curFillRatio >= requiredFillRatio; }
    float GetFillRatio() const override {
        return curFillRatio < requiredFillRatio ? curFillRatio : requiredFillRatio;
    }
    float RequiredFillRatio() const override { return requiredFillRatio; }
    // It has reported the stage completed (set before the report goes out).
    bool completed() const { return completed_; }

    void SandbagEmpty(EventParam);
    void LevelFailed(EventParam);
    void TearWin(EventParam);

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onParticleCollision(GameObject& other) override;

private:
    bool completed_ = false;
    // The stage was lost: sand that lands later (a bag left against a fixed knife keeps pouring)
    // shows in the bucket but wins nothing, until extra cuts let the player play on.
    bool stageLost_ = false;
};

} // namespace sb
