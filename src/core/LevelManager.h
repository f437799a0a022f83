#pragma once

#include "core/EventParam.h"
#include "core/LevelConfig.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <memory>
#include <string>
#include <vector>

namespace sb {

class BucketGauge;
class SandbagGauge;
class Dropdown;

// Loads levels and stages, publishes the stage's gauges, reacts to won and lost stages and runs
// the outcome operations of the panels. Lives in "Main" for the whole run; its creation comes
// after every other component of the scene (the HUD must hear the first level's events).
class LevelManager : public Component {
public:
    // The level and stage in play, and the designer references the manager drives.
    std::vector<BucketGauge*> ActiveBuckets;
    std::vector<SandbagGauge*> ActiveSandbags;
    int curStage = 0;
    int curLevel = 1;
    int curRecord = 0;          // the record the level in play uses (0 before the first load)
    ObjRef activeStageObject;   // the current stage's object; none before the first load
    ObjRef previousStageObject; // the stage object replaced by the last load
    std::shared_ptr<const LevelConfig> ActiveLevelConfig;
    const StageConfig* ActiveStageConfig = nullptr;
    float totalRequiredFillRatio = 0.f;
    float totalSandbagRequiredFillRatio = 0.f;
    bool activesugar = true;
    CompRef<Dropdown> LevelDropdown;
    CompRef<Dropdown> StageDropdown;
    ObjRef TutorialPanel;
    bool FirstTearBool = true;
    bool ConfetiEffect = false;
    static constexpr int AdInterval = 2;

    static constexpr int kExecutionOrder = 1000;

    int AdCounter() const;
    void SetAdCounter(int value);

    void onCreate() override;
    void onFrame() override;

    // Loading.
    void LoadLastLevel();
    // False when the level's record cannot be played (named in the log); the stage in place stays.
    bool LoadLevel(int level, Transform* reference, bool cameraTransition);
    // The same in place of a level in play: once the record has loaded, the HUD's stage markers
    // of the old level are cleared (LevelStageClear) before the new level's are made.
    bool LoadLevel(int level, Transform* reference, bool cameraTransition, bool clearMarkers);
    // Plays `level`, or, when its record cannot be played, the first level after it whose record
    // can: a broken record costs the player that level, not the game.
    bool LoadPlayableLevel(int level, Transform* reference, bool cameraTransition);
    void LoadStage(int stageIndex, Transform* reference, bool cameraTransition);
    void LoadStageRequirements();
    void LoadNextStage();
    void LoadNextLevel();
    void SaveLevel();
    void Restart();
    void Refresh(int RefreshLevel);
    void LevelSec(int Level);
    void Test(int value);
    std::string GetAnalyticsLevel() const;

    // Outcome.
    void ContinueButton();
    void SkipLevelButton();
    void OnSkipLevelRewarded(bool success);
    void NoThanksButton();
    void CollectCoinsButton();
    void OnCollectCoinsRewarded(bool success);
    bool ShouldShowInterstitial();
    void ResetAdCounter();
    void CheckStageComplete();

    // Event handlers.
    void CameraMovementFinished(EventParam);
    void CandyActive(EventParam);
    void FirstTear(EventParam);
    void WinEffect(EventParam);
    void LevelCompleted(EventParam);
    void LevelFailed(EventParam);

    // The number of level records the content holds (counted from its file names at every
    // level load, so that records added or removed while the game runs count).
    int recordCount() const;
};

} // namespace sb
