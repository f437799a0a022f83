/*
 * Turns the blade's contact with the bag into tears and decides when the stage is lost.
 * StageLoaded sets how many cuts there are; the trigger callbacks choose the points and hand them
 * to CreateTear, which spawns the tear, ties its stream to the bag and the props, and takes one
 * off the remaining cuts. Using up the cuts or emptying the bag only sets a flag: the loss goes
 * out as LevelFailed when a GameFail event arrives with one of those flags set. TearWin adds cuts
 * and re-arms that report.
 */
#include "play/KnifeController.h"

#include "core/EventManager.h"
#include "core/LevelConfig.h"
#include "hud/KnifeUnlock.h"
#include "hud/UIManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/context/EngineContext.h"
#include "platform/haptics/Haptics.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/util/MathUtil.h"
#include "platform/util/Random.h"
#include "play/BucketController.h"
#include "play/KnifeRotation.h"
#include "play/Props.h"
#include "play/SandSpillParticleController.h"
#include "play/SandbagController.h"
#include "store/ZenkItemData.h"
#include "store/ZenkPlayer.h"

#include <cmath>

namespace sb {

void KnifeController::onCreate() {
    EventManager::AddListener(EventName::StageLoaded, this, &KnifeController::StageLoaded);
    EventManager::AddListener(EventName::TearWin, this, &KnifeController::TearWin);
    EventManager::AddListener(EventName::GameFail, this, &KnifeController::GameFail);
    EventManager::AddListener(EventName::BucketAndSandbagEmpty, this,
                              &KnifeController::BucketAndSandbagEmpty);
    EventManager::AddListener(EventName::SoundClick, this, &KnifeController::SoundClick);
    EventManager::AddListener(EventName::HapticClick, this, &KnifeController::HapticClick);
    // The streams of this knife's tears listen for the bag under its point: room for them now
    // rather than in the frame of a cut.
    EventManager::ReserveListeners(EventName::SandbagUnderPoint, 8);
}

void KnifeController::onDestroy() {
    EventManager::RemoveListener(EventName::StageLoaded, this, &KnifeController::StageLoaded);
    EventManager::RemoveListener(EventName::SoundClick, this, &KnifeController::SoundClick);
    EventManager::RemoveListener(EventName::HapticClick, this, &KnifeController::HapticClick);
}

// Runs at each enabling, so the knife is dressed again in the skin equipped by then. With no
// equipped item or no ItemController it keeps the look it has.
void KnifeController::onEnable() {
    const ZenkItemData* item = ZenkPlayer::Instance(engine()).GetEquippedItem(CategoryMain::Knife);
    ItemController* items = ItemController::instance(engine());
    if (item && items) items->Equip(gameObject(), item->itemID);
}

void KnifeController::onStart() {
    AudioSource* audio = gameObject().getComponent<AudioSource>();
    audioSource = CompRef<AudioSource>(audio);
    if (audio) audio->setEnabled(UIManager::SoundClick(engine()) == 1);
    Gameover = false;
    bucketEmpty = false;
    LevelFailRaised = false;
    TriggerLookAt = false;

    // The stage's props become the trigger objects of every stream (parent included).
    Transform* parent = transform().parent();
    GameObject& stage = parent ? parent->gameObject() : gameObject();
    // The bucket is added only to an empty list, so entries set as designer data are kept. The
    // order matters later: CreateTear uses an entry's index as its collider slot.
    if (auto* bucket = stage.getComponentInChildren<BucketController>(); bucket && TriggerObjectsList.empty())
        TriggerObjectsList.emplace_back(bucket->gameObject());
    gatherProps(stage, propTable, TriggerObjectsList);
    SandbagController* bag = stage.getComponentInChildren<SandbagController>();
    kumTorbasi = bag ? &bag->transform() : nullptr;
}

void KnifeController::onFrame() {
    // Counts on below zero, and CreateTear needs a negative value. From the starting 10 that takes
    // 11 frames; after a tear sets it to 1, two frames (1, 0, -1).
    --triggerInterval;
    hearts();
}

void KnifeController::hearts() {
    EventParam p;
    p.ParamInt = KalanYirtikSayisi;
    EventManager::TriggerEvent(EventName::KnifeHearts, p);
}

void KnifeController::setRotationFree(bool free) {
    if (auto* rotation = gameObject().getComponent<KnifeRotation>()) rotation->setEnabled(free);
}

// ---------------------------------------------------------------------------------------------
// Touches of the bag

void KnifeController::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag(TagName::Sandbag)) return;
    Haptics::of(engine()).playRigidImpact();
    // The knife does not turn freely while its blade is in the bag; onTriggerExit gives the
    // rotation back.
    setRotationFree(false);
    const glm::vec3 pos = transform().position();
    const glm::vec3 forward = transform().forward();
    RaycastHit hit;
    // The ray starts a step behind the nearest point of the bounds, so it meets the bag's surface
    // from outside. No tear opens yet: the point is kept for onTriggerExit and as the height that
    // later cuts are measured from. If the ray misses, the knife's own position serves.
    const glm::vec3 origin = other.bounds().closestPoint(pos) - forward;
    FirstTearPoint = other.raycast(origin, forward, 5.f, &hit) ? hit.point : pos;
    TriggerLookAt = true;
}

void KnifeController::onTriggerStay(Collider& other) {
    if (!other.gameObject().compareTag(TagName::Sandbag)) return;
    setRotationFree(false);
    const glm::vec3 pos = transform().position();
    const glm::vec3 forward = transform().forward();
    const glm::vec3 closest = other.bounds().closestPoint(pos);
    RaycastHit hit;
    // The ray begins 5 units behind the knife and is 5 long, so it ends at the knife and finds the
    // surface the blade has passed through. On a miss the nearest point of the bounds is used.
    const glm::vec3 p = other.raycast(pos - forward * 5.f, forward, 5.f, &hit) ? hit.point : closest;
    TriggerLookAt = true;

    // Heights are told apart in single precision against a double-precision spacing, so a
    // difference that rounds to 0.2f (slightly above 0.2) counts as more than 0.2.
    const float fromEntry = std::fabs(FirstTearPoint.y - p.y);
    // Sliding the blade up or down inside the bag opens further tears, each kept apart in height
    // from the entry point and from the points already taken. With the entry at 1.0, a point at
    // 1.1 is refused and 1.3 is taken; after that 1.4 is too near 1.3, while 1.6 passes.
    if (!(static_cast<double>(fromEntry) > kTearSpacing)) return;
    for (const glm::vec3& used : ColPosition) {
        const float d = std::fabs(p.y - used.y);
        if (static_cast<double>(d) < kTearSpacing) return;
    }
    if (static_cast<int>(ColPosition.size()) >= kMaxColPositions) return;
    ColPosition.push_back(p);
    if (const auto* box = dynamic_cast<const BoxCollider*>(&other)) CreateTear(other.transform(), p, *box);
}

// The entry point gets its tear on the way out, so a plain stab with no sliding still makes one
// cut.
void KnifeController::onTriggerExit(Collider& other) {
    if (!other.gameObject().compareTag(TagName::Sandbag)) return;
    setRotationFree(true);
    TriggerLookAt = false;
    if (const auto* box = dynamic_cast<const BoxCollider*>(&other))
        CreateTear(other.transform(), FirstTearPoint, *box);
}

// ---------------------------------------------------------------------------------------------
// Tears

void KnifeController::CreateTear(Transform& parent, const glm::vec3& p, const BoxCollider& bag) {
    // Both refusals come before anything is spawned or counted, as does a missing template, so a
    // refused call costs no cut and does not restart the countdown.
    if (!(yirtikSayisi < maxStabCount && triggerInterval < 0)) return;
    const Prefab* prefab = tearTemplate.get();
    if (!prefab) return;
    EngineContext& engine = this->engine();
    // c is the middle of the bag's height span and h half its length. For a bag at y 3 with
    // center.y 0 and size.y 2, h is 1.4 and the span runs from 1.6 to 4.4. KnifeMovement::onFrame
    // computes the same span, so the two must change together.
    const float c = bag.transform().position().y + bag.center.y * 1.4f;
    const float h = bag.size.y * 1.4f * 0.5f;
    triggerInterval = 1;

    GameObject& tear = engine.world().instantiate(*prefab, p, glm::quat(1.f, 0.f, 0.f, 0.f));
    yirtikObject = ObjRef(tear);
    SandSpillParticleController* stream = tear.getComponentInChildren<SandSpillParticleController>();
    if (kumTorbasi && stream) {
        if (auto* sandbag = kumTorbasi->gameObject().getComponent<SandbagController>())
            sandbag->SpillRegister(stream);
    }
    if (AudioSource* audio = audioSource.get()) {
        audio->pitch = engine.random().range(0.9f, 1.f);
        audio->loop = false;
        audio->play();
    }
    Haptics::of(engine).playRigidImpact();
    ++yirtikSayisi;
    --KalanYirtikSayisi;
    // The last cut only marks the game as over. Its sand can still fill the bucket, and the loss
    // waits for GameFail.
    if (KalanYirtikSayisi == 0) Gameover = true;
    if (tear.transform().childCount() > 0) tear.transform().child(0).gameObject().setActive(true);
    if (yirtikSayisi == 1) EventManager::TriggerEvent(EventName::FirstTear);

    if (auto* emitter = tear.getComponentInChildren<ParticleEmitter>()) {
        // Slot i belongs to list entry i, and an object that is gone leaves its slot null instead
        // of shifting the later ones. The stream gets the same count and the same props' table, so
        // its view matches these slots.
        for (std::size_t i = 0; i < TriggerObjectsList.size(); ++i) {
            GameObject* go = TriggerObjectsList[i].get();
            emitter->trigger.setCollider(static_cast<int>(i), go ? go->getComponent<Collider>() : nullptr);
        }
        if (stream) {
            stream->TriggerColliderCount = static_cast<int>(TriggerObjectsList.size());
            stream->propTable = propTable;
        }
    }

    const glm::vec3 forward = transform().forward();
    const bool towardsMinusX = forward.x < 0.f;
    tear.transform().setEulerAngles({0.f, towardsMinusX ? 90.f : 270.f, 0.f});
    tear.transform().setParent(&parent, true);
    // Read after setParent, so the position is in the bag's space, where the faces lie at plus and
    // minus halfWidth.
    glm::vec3 local = tear.transform().localPosition();

    const float halfWidth = bag.size.x * 0.5f;
    const float knifeY = transform().position().y;
    // A blade pointing towards minus x came in through the plus x face, so the tear goes there:
    // with size.x 1.2, at x 0.6.
    if (c - h < knifeY && knifeY < c + h) {
        // Level with the bag: on the face the blade came through.
        local.x = towardsMinusX ? halfWidth : -halfWidth;
    } else {
        // Above or below the bag there is no side face to use, so the tear sits at the knife's own
        // x, held within the bag's width, and the streams are told through SandbagUnderPoint.
        local.x = math::clamp(parent.inverseTransformPoint(transform().position()).x, -halfWidth, halfWidth);
        EventParam under;
        under.ParamBool = true;
        EventManager::TriggerEvent(EventName::SandbagUnderPoint, under);
    }
    tear.transform().setLocalPosition(local);
}

// ---------------------------------------------------------------------------------------------
// Events

void KnifeController::StageLoaded(EventParam p) {
    if (!p.ParamStageConfig) return;
    KalanYirtikSayisi = maxStabCount = p.ParamStageConfig->MaxStabCount;
}

void KnifeController::TearWin(EventParam) {
    Gameover = false;
    LevelFailRaised = false;
    // Both counts rise together, so the cuts left still match the limit less the tears opened.
    // After 3 of 3 cuts, a gain of 1 gives a limit of 4 with 1 left, and CreateTear accepts again.
    KalanYirtikSayisi += WinTearReason;
    maxStabCount += WinTearReason;
    hearts();
}

void KnifeController::GameFail(EventParam) {
    // A knife whose stage is being replaced hears the streams of its old bag stop; that must not
    // fail the stage that took its place.
    if (isDestroyed()) return;
    // A lost stage is reported once: a bag left drifting into fixed knives keeps opening and
    // stopping streams, and each stop raises GameFail again. Extra tears (TearWin) let the
    // player play on, so they re-arm the report.
    if (LevelFailRaised) return;
    // GameFail alone loses nothing: while cuts remain and the bag has not run out short of the
    // goal, the event is ignored.
    if (Gameover || bucketEmpty) {
        LevelFailRaised = true;
        // ParamBool: the bag ran empty below the bucket's requirement (more cuts cannot help),
        // rather than the cuts being used up.
        EventParam why;
        why.ParamBool = bucketEmpty;
        EventManager::TriggerEvent(EventName::LevelFailed, why);
    }
}

// Only noted here; the next GameFail turns it into the loss and gives it as the reason.
void KnifeController::BucketAndSandbagEmpty(EventParam) {
    bucketEmpty = true;
}

void KnifeController::SoundClick(EventParam) {
    AudioSource* audio = audioSource.get();
    if (!audio) return;
    const int s = UIManager::SoundClick(engine());
    // Any value other than 0 or 1 leaves the sound as it is.
    if (s == 0) audio->setEnabled(false);
    if (s == 1) audio->setEnabled(true);
}

void KnifeController::HapticClick(EventParam) {
    const int s = UIManager::HapticClick(engine());
    if (s == 0) Haptics::of(engine()).setEnabled(false);
    if (s == 1) Haptics::of(engine()).setEnabled(true);
}

} // namespace sb
