/*
 * Ties the play's component classes, and the camera move, to string names in the given Registry.
 * Each `component` call opens one type, and the `field` calls chained to it pair a name with a
 * member pointer. The strings stand apart from the C++ identifiers, so renaming a member leaves
 * its registered name as it was. Members without a `field` call, such as the knife's `dragging`,
 * stay plain run-time state.
 */
#include "play/PlayTypes.h"

#include "hud/CameraMovement.h"
#include "platform/content/Registration.h"
#include "play/BonusKinds.h"
#include "play/BucketController.h"
#include "play/KnifeController.h"
#include "play/KnifeMovement.h"
#include "play/KnifeRotation.h"
#include "play/PointerDrag.h"
#include "play/SandSpillParticleController.h"
#include "play/SandbagController.h"
#include "play/StageStars.h"

namespace sb {

void registerPlayTypes(Registry& r) {
    // The two amounts work as a pair: 150 remaining of 600 gives a level of 0.25, and an initial
    // amount of 0 counts as level 0.
    r.component<SandbagController>("SandbagController")
        .field("RemainingSandAmount", &SandbagController::RemainingSandAmount)
        .field("InitialSandAmount", &SandbagController::InitialSandAmount)
        .field("Joints", &SandbagController::Joints);
    r.component<KnifeController>("KnifeController")
        .field("tearTemplate", &KnifeController::tearTemplate)
        .field("TriggerObjectsList", &KnifeController::TriggerObjectsList)
        .field("yirtikSayisi", &KnifeController::yirtikSayisi)
        .field("WinTearReason", &KnifeController::WinTearReason);
    r.component<KnifeRotation>("KnifeRotation");
    r.component<KnifeMovement>("KnifeMovement").field("MoveReference", &KnifeMovement::MoveReference);
    r.component<PointerDrag>("PointerDrag").field("pointerCount", &PointerDrag::pointerCount);
    // The count bounds the search for the trigger object nearest to a grain. At 0 the search is
    // skipped and slot 0 is taken for every grain.
    r.component<SandSpillParticleController>("SandSpillParticleController")
        .field("TriggerColliderCount", &SandSpillParticleController::TriggerColliderCount);
    r.component<BucketController>("BucketController")
        .field("m", &BucketController::m)
        .field("kumlar", &BucketController::kumlar)
        .field("p", &BucketController::p)
        .field("bucketCurve", &BucketController::bucketCurve)
        .field("requiredFillRatio", &BucketController::requiredFillRatio);
    r.component<BonusCoin>("BonusCoin").field("value", &BonusCoin::value);
    r.component<BonusCoinTally>("BonusCoinTally");
    r.component<BonusMultiplier>("BonusMultiplier")
        .field("factor", &BonusMultiplier::factor)
        .field("bucket", &BonusMultiplier::bucket);
    r.component<CameraMovement>("CameraMovement");
    r.component<StageStars>("StageStars")
        .field("star1", &StageStars::star1)
        .field("star2", &StageStars::star2)
        .field("star3", &StageStars::star3)
        .field("earnedColor", &StageStars::earnedColor)
        .field("emptyColor", &StageStars::emptyColor)
        .field("bonusText", &StageStars::bonusText)
        .field("coinsPerStar", &StageStars::coinsPerStar)
        .field("pop", &StageStars::pop)
        .field("stagger", &StageStars::stagger);
}

} // namespace sb
