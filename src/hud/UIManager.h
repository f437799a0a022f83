#pragma once

#include "core/EventParam.h"
#include "core/StoredKeys.h"
#include "platform/content/Prefab.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <vector>

namespace sb {

// The main heads-up display of "Main": level labels and stage markers, the bucket's
// required-fill indicator, the coin balance, the sound and haptic switches and the main,
// completed and fail panels. Driven by the bus. Owns the coin balance and the two switches,
// all in stored settings.
class UIManager : public Component {
public:
    static constexpr const char* kGoldKey = StoredKey::CurrentGold;

    // The coin balance; the only way coins change. Setting it stores it and refreshes the labels.
    static int Golden(EngineContext& engine);
    static void SetGolden(EngineContext& engine, int value);
    // The switches: 1 on, 0 off.
    static int SoundClick(EngineContext& engine);
    static void SetSoundClick(EngineContext& engine, int value);
    static int HapticClick(EngineContext& engine);
    static void SetHapticClick(EngineContext& engine, int value);

    // The current HUD, or null.
    static UIManager* instance(EngineContext& engine);
    // While set, a failed stage opens no fail panel (cleared by the next touch).
    static bool DontFail(EngineContext& engine);
    static void SetDontFail(EngineContext& engine, bool value);
    // A stage's tutorial overlay notes itself here while it is shown; meanwhile the HUD's own
    // touch hint (the main panel) stays hidden, so a player sees one hint at a time.
    static void NoteTutorialShown(EngineContext& engine, bool shown);
    static bool TutorialShowing(EngineContext& engine);

    // Designer references and values, in declaration order.
    CompRef<Text> MinLevel;
    CompRef<Text> MaxLevel;
    std::vector<CompRef<Image>> StageCountUI;
    TemplateRef StageCircleCount;
    CompRef<RectTransform> LevelStageParent;
    float StageParentWidth = 0.f;
    CompRef<Text> WhatBucketFill;
    CompRef<Image> BucketDoluluk;
    float BucketFillHeight = 0.f;
    CompRef<Image> Fill;
    ObjRef MarketPanel;
    CompRef<Text> BuyTheCoinsMarket;
    ObjRef CompletedFinishPanel;
    CompRef<Button> ContinueButton;
    ObjRef LevelCountPanel;
    bool levelGecis = true;
    ObjRef SuccessPanel;
    CompRef<Text> CompletedLevelCount;
    CompRef<Text> GoldenCoinsCount;
    ObjRef KnifeImageWin;
    CompRef<Button> MissOutButton;
    bool kovadolu = false;
    ObjRef FailedPanel;
    CompRef<Button> YirtikKazanButton;
    // The fail panel's title: OutOfCutsTitle, or OutOfSandTitle when the bag ran empty (then the
    // more-cuts button is hidden too: cuts cannot fill a bucket from an empty bag).
    CompRef<Text> FailTitle;
    std::string OutOfCutsTitle = "OUT OF CUTS";
    std::string OutOfSandTitle = "OUT OF SAND";
    ObjRef levelManagerGameobject;
    ObjRef MainPanel;
    CompRef<Button> ReadyButton;
    CompRef<Image> HapticOnImage;
    CompRef<Image> HapticOffImage;
    CompRef<Image> SoundOnImage;
    CompRef<Image> SoundOffImage;

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;

    // Bus handlers.
    void FirstTouch(EventParam p);
    void CameraMoveFinish(EventParam p);
    void BucketIsEmpty(EventParam p);
    void FailPanelOpen(EventParam p);
    void FailPanelClose(EventParam p);
    void RestartClick(EventParam p);
    void BucketFillCondition(EventParam p);
    void CurNextLevel(EventParam p);
    void LevelStageGecis(EventParam p);
    void LevelStageClear(EventParam p);
    void CurrentStage(EventParam p);
    void LevelDegisti(EventParam p);
    void StageDegisti(EventParam p);
    void LevelCompleted(EventParam p);
    void CollectCoins(EventParam p);
    void SkinsPanelGameStop(EventParam p);

    // Operations bound to controls.
    void SoundButtonClick();
    void HapticButtonClick();
    void CloseCompletedFinishPanel();
    void MissOut();
    void YirtikHakkiKazan();
    void CloseBuyTheStuff();
    void TimeStop();
    void RefreshCoinUI();
    void DelayedFailPanelOpen();
    // Removes the LevelCompleted and FirstTouch listeners.
    void Destroy();

private:
    bool failOutOfSand_ = false; // the reason of the failure whose panel is due
    void toggleSwitch(const char* key, CompRef<Image>& on, CompRef<Image>& off, std::string_view event);
};

} // namespace sb
