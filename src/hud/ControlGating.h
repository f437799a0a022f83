#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace sb {

class Button;
class Image;

// A touch-hint object inside a stage; hidden before its first frame and shown by nothing but
// its own designer data until the first tear hides it for good.
class TouchArea : public Component {
public:
    void onStart() override;
};

// The control gating of a stage: every pointer-down becomes FirstTouch and clears the HUD's
// fail suppression; the first tear hides the stage's touch hints.
class MovementControl : public Component {
public:
    CompRef<Button> ReadyButton;
    bool ReadyActive = false;
    CompRef<Image> KnifeMovementImage;
    // Weak: a hint removed from the stage before the first tear is skipped, not touched.
    std::vector<CompRef<TouchArea>> ActiveTouchArea;

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;

    void PointerDown(EventParam);
    void FirstTear(EventParam);
    void CameraMoveFinish(EventParam);
};

// A one-time tutorial overlay, shown until the first touch made while it exists. While it is
// shown the HUD keeps its own touch hint hidden (UIManager::NoteTutorialShown): one hint at a
// time.
class TutorialScript : public Component {
public:
    int TutorialOneComleted() const;

    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void onDisable() override;
    void onDestroy() override;
    void FirstTouch(EventParam);

private:
    bool noted_ = false; // counted as shown by the HUD
};

class Tutorial3Script : public Component {
public:
    int TutorialThreeComleted() const;

    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void onDisable() override;
    void onDestroy() override;
    void FirstTouch(EventParam);

private:
    bool noted_ = false;
};

// The settings panel switch of the HUD.
class ButtonScripts : public Component {
public:
    ObjRef SettingsPanel;
    ObjRef MainPanel;
    ObjRef RefreshButton;
    ObjRef SBFillAndHeartsPanel;

    void SettingOpen();
    void SettingClose();
};

} // namespace sb
