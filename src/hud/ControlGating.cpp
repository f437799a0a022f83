/*
 * Turns pointer-downs into the FirstTouch event that the tutorial overlays wait for, and switches
 * hints and panels on and off around it. MovementControl raises the event; each overlay answers by
 * counting up its stored key and hiding itself. Both overlays run on the same template helpers and
 * differ in the key alone. They report their visibility to UIManager, which ButtonScripts asks
 * before it brings the main panel back.
 */
#include "hud/ControlGating.h"

#include "core/EventManager.h"
#include "core/StoredKeys.h"
#include "hud/UIManager.h"
#include "platform/context/EngineContext.h"
#include "platform/log/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/storage/StoredSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace sb {

namespace {
// An unset reference is skipped, so a panel left unassigned does not stop the others from
// switching.
void setActive(const ObjRef& ref, bool active) {
    if (GameObject* go = ref.get()) go->setActive(active);
}
} // namespace

void TouchArea::onStart() {
    gameObject().setActive(false);
}

// ---------------------------------------------------------------------------------------------

void MovementControl::onCreate() {
    EventManager::AddListener(EventName::CameraMoveFinish, this, &MovementControl::CameraMoveFinish);
    EventManager::AddListener(EventName::PointerDown, this, &MovementControl::PointerDown);
    EventManager::AddListener(EventName::FirstTear, this, &MovementControl::FirstTear);
    // The list is rebuilt from the children here, so entries put in beforehand are dropped.
    ActiveTouchArea.clear();
    for (TouchArea* t : gameObject().getComponentsInChildren<TouchArea>(false))
        ActiveTouchArea.emplace_back(t);
}

// Both controls are looked up by name under "UICanvas"; when the canvas or a child is not found,
// the reference keeps what it held.
void MovementControl::onStart() {
    World& world = *gameObject().world();
    if (GameObject* canvas = world.find("UICanvas")) {
        if (Transform* t = canvas->transform().find("ReadyButton"))
            ReadyButton = t->gameObject().getComponent<Button>();
        if (Transform* t = canvas->transform().find("KnifeMovementImage")) {
            KnifeMovementImage = t->gameObject().getComponent<Image>();
        }
    }
    Button* ready = ReadyButton.get();
    Image* image = KnifeMovementImage.get();
    // With ReadyActive set the button's own active state is left alone and just the image is
    // hidden; otherwise the two swap, button off and image on.
    if (ReadyActive) {
        if (image) image->gameObject().setActive(false);
    } else {
        if (ready) ready->gameObject().setActive(false);
        if (image) image->gameObject().setActive(true);
    }
}

void MovementControl::onDestroy() {
    EventManager::RemoveListener(EventName::PointerDown, this, &MovementControl::PointerDown);
    EventManager::RemoveListener(EventName::FirstTear, this, &MovementControl::FirstTear);
}

// Runs on each press, not just the first, so FirstTouch listeners must bear repeated calls. The
// event is raised before the fail suppression is lifted.
void MovementControl::PointerDown(EventParam) {
    EventManager::TriggerEvent(EventName::FirstTouch);
    UIManager::SetDontFail(engine(), false);
}

void MovementControl::FirstTear(EventParam) {
    engine().log().info("ilk yırtık sonrası sprite kapanmalı");
    for (const CompRef<TouchArea>& ref : ActiveTouchArea) {
        if (TouchArea* t = ref.get()) t->gameObject().setActive(false);
    }
}

void MovementControl::CameraMoveFinish(EventParam) {}

// ---------------------------------------------------------------------------------------------

namespace {
template <class T>
void tutorialStart(T& t, const char* key) {
    // A missing key reads as 0, so a fresh install shows the overlay; a count of 1 or more hides
    // it.
    t.gameObject().setActive(t.engine().settings().getInt(key, 0) == 0);
}
template <class T>
void tutorialTouch(T& t, const char* key) {
    StoredSettings& prefs = t.engine().settings();
    // From 0 the count becomes 1, which is enough for tutorialStart to hide the overlay in later
    // stages. The count may go on past 1, since the test is against 0.
    prefs.setInt(key, prefs.getInt(key, 0) + 1);
    t.gameObject().setActive(false);
}
// An overlay is noted as shown from the moment it becomes live, when its stored key says it
// will show: the HUD's hint must not appear for the frames before the overlay's first one.
void tutorialNote(EngineContext& engine, bool& noted, bool shown, const char* key) {
    // The noted flag keeps the reports in pairs: one true, then one false. With the key at 1,
    // enabling gives false, which equals the initial flag, so neither enabling nor disabling
    // reports anything.
    if (shown) shown = engine.settings().getInt(key, 0) == 0;
    if (shown == noted) return;
    noted = shown;
    UIManager::NoteTutorialShown(engine, shown);
}
} // namespace

int TutorialScript::TutorialOneComleted() const {
    return engine().settings().getInt(StoredKey::Tutorial1, 0);
}
void TutorialScript::onCreate() {
    EventManager::AddListener(EventName::FirstTouch, this, &TutorialScript::FirstTouch);
}
void TutorialScript::onEnable() {
    tutorialNote(engine(), noted_, true, StoredKey::Tutorial1);
}
void TutorialScript::onStart() {
    tutorialStart(*this, StoredKey::Tutorial1);
}
// Passing false skips the key test, so the report is withdrawn even though the touch that hid the
// overlay has just raised the key.
void TutorialScript::onDisable() {
    tutorialNote(engine(), noted_, false, StoredKey::Tutorial1);
}
// The listener stays registered from onCreate to here, not merely while the overlay is enabled.
void TutorialScript::onDestroy() {
    EventManager::RemoveListener(EventName::FirstTouch, this, &TutorialScript::FirstTouch);
}
void TutorialScript::FirstTouch(EventParam) {
    tutorialTouch(*this, StoredKey::Tutorial1);
}

// Goes through the same cycle as TutorialScript under its own key; one FirstTouch that reaches
// both overlays counts for both.
int Tutorial3Script::TutorialThreeComleted() const {
    return engine().settings().getInt(StoredKey::Tutorial3, 0);
}
void Tutorial3Script::onCreate() {
    EventManager::AddListener(EventName::FirstTouch, this, &Tutorial3Script::FirstTouch);
}
void Tutorial3Script::onEnable() {
    tutorialNote(engine(), noted_, true, StoredKey::Tutorial3);
}
void Tutorial3Script::onStart() {
    tutorialStart(*this, StoredKey::Tutorial3);
}
void Tutorial3Script::onDisable() {
    tutorialNote(engine(), noted_, false, StoredKey::Tutorial3);
}
void Tutorial3Script::onDestroy() {
    EventManager::RemoveListener(EventName::FirstTouch, this, &Tutorial3Script::FirstTouch);
}
void Tutorial3Script::FirstTouch(EventParam) {
    tutorialTouch(*this, StoredKey::Tutorial3);
}

// ---------------------------------------------------------------------------------------------

void ButtonScripts::SettingOpen() {
    setActive(MainPanel, false);
    setActive(RefreshButton, false);
    setActive(SBFillAndHeartsPanel, false);
    setActive(SettingsPanel, true);
}

void ButtonScripts::SettingClose() {
    setActive(SettingsPanel, false);
    // The main panel stays hidden while a tutorial is showing; the other two objects come back
    // regardless.
    setActive(MainPanel, !UIManager::TutorialShowing(engine()));
    setActive(RefreshButton, true);
    setActive(SBFillAndHeartsPanel, true);
}

} // namespace sb
