#pragma once

#include "play/Props.h"

#include "core/EventParam.h"
#include "platform/content/Prefab.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <glm/vec3.hpp>

#include <vector>

namespace sb {

class AudioSource;
class BoxCollider;
class Collider;

// The player's knife. Where its blade meets the bag (tagged "kumtorbasi") it opens tears, each
// an instance of the tear template whose stream pours sand; it counts the stage's tears (the
// hearts), reports the first one, plays the tear sound and haptic, decides when the stage is
// lost, and shows the equipped knife skin.
class KnifeController : public Component {
public:
    static constexpr int kMaxColPositions = 100;
    static constexpr double kTearSpacing = 0.2; // compared with single-precision differences
    static constexpr int kStartInterval = 10;

    // Designer data.
    std::vector<ObjRef> TriggerObjectsList;
    TemplateRef tearTemplate;
    int yirtikSayisi = 0;
    int WinTearReason = 1;
    // The props' table the stage's props are gathered by, handed on to the streams: the game's own.
    std::span<const PropKind> propTable = kProps;

    Transform* kumTorbasi = nullptr;
    int KalanYirtikSayisi = 0;
    int maxStabCount = 0;
    int triggerInterval = kStartInterval;
    ObjRef yirtikObject;
    std::vector<glm::vec3> ColPosition;
    glm::vec3 FirstTearPoint{0.f};
    bool TriggerLookAt = false;
    bool Gameover = false;
    bool bucketEmpty = false;
    bool LevelFailRaised = false; // LevelFailed was raised and no TearWin came since
    CompRef<AudioSource> audioSource;

    void StageLoaded(EventParam p);
    void TearWin(EventParam);
    void GameFail(EventParam);
    void BucketAndSandbagEmpty(EventParam);
    void SoundClick(EventParam);
    void HapticClick(EventParam);

    // Opens a tear at entry point p on the bag whose collider is `bag`, parented to `parent`;
    // refuses while the count is used up or the countdown runs.
    void CreateTear(Transform& parent, const glm::vec3& p, const BoxCollider& bag);

    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void onFrame() override;
    void onDestroy() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;

private:
    void setRotationFree(bool free);
    void hearts();
};

} // namespace sb
