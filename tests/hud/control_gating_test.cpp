/*
 * Checks, in the loaded "Main" scene, which overlays, hints and panels are active after bus events
 * or button handlers run. Each test calls loadMain() first, adds any objects it needs, then acts
 * and reads back activeSelf(), in places with stored settings, the log or an EventRecorder's
 * count.
 */
#include "HudFixture.h"

#include "hud/ControlGating.h"

using namespace sb;
using namespace hudtest;

namespace {

TEST_F(HudTest, ATutorialOverlayShowsUntilTheFirstTouchAndStaysHiddenAfterARestart) {
    loadMain();
    auto makeOverlay = [&] {
        GameObject& overlay = engine.world().createObject("Tutorial");
        overlay.addComponent<TutorialScript>();
        return &overlay;
    };
    GameObject* overlay = makeOverlay();
    engine.runFrames(1);
    EXPECT_TRUE(overlay->activeSelf());
    raise(EventName::FirstTouch);
    EXPECT_FALSE(overlay->activeSelf());
    // The stored value outlives the overlay object, which is destroyed next.
    EXPECT_EQ(engine.settings().getInt("Tutorial1", 0), 1);

    // A later stage (or run) brings the overlay again: it hides before its first frame.
    engine.world().destroy(*overlay);
    engine.runFrames(1);
    GameObject* again = makeOverlay();
    engine.runFrames(1);
    EXPECT_FALSE(again->activeSelf());
    // The default is 0, so this holds whether the key is absent or stored as 0.
    EXPECT_EQ(engine.settings().getInt("Tutorial3", 0), 0);
}

TEST_F(HudTest, APointerDownIsAFirstTouchAndClearsTheFailSuppression) {
    loadMain();
    // The control collects the stage's hints when it is created.
    GameObject& stage = engine.world().createObject("Stage");
    GameObject& hint = engine.world().createObject("Hint", &stage.transform());
    hint.addComponent<TouchArea>();
    // Added last, because a hint parented to the stage after this would miss the collecting.
    stage.addComponent<MovementControl>();
    EventRecorder& touches = engine.world().createObject("rec").addComponent<EventRecorder>();
    touches.listen(EventName::FirstTouch);
    engine.runFrames(1);
    EXPECT_FALSE(object("UICanvas/ReadyButton").activeSelf()); // ReadyActive false: the touch area shows
    EXPECT_TRUE(object("UICanvas/KnifeMovementImage").activeSelf());

    // Set to true first, so that reading false below proves the pointer-down cleared it.
    UIManager::SetDontFail(engine, true);
    raise(EventName::PointerDown);
    EXPECT_FALSE(UIManager::DontFail(engine));
    EXPECT_EQ(touches.count(), 1);
    raise(EventName::PointerDown);
    EXPECT_EQ(touches.count(), 2); // every pointer-down, not only the first

    // Switched on by hand so that the tear has a visible hint to hide, whatever the touches did to
    // it.
    hint.setActive(true);
    raise(EventName::FirstTear);
    EXPECT_FALSE(hint.activeSelf());
    EXPECT_TRUE(engine.log().contains("ilk yırtık sonrası sprite kapanmalı"));
}

TEST_F(HudTest, TheSettingsGearSwapsTheSettingsPanelWithThePlayPanels) {
    loadMain();
    auto* buttons = object("UICanvas").getComponent<ButtonScripts>();
    ASSERT_NE(buttons, nullptr);
    // Called directly instead of through press(), so pointer routing plays no part in the result.
    buttons->SettingOpen();
    EXPECT_TRUE(active("UICanvas/SettingsPanel"));
    EXPECT_FALSE(active("UICanvas/MainPanel"));
    EXPECT_FALSE(active("UICanvas/RefreshButton"));
    EXPECT_FALSE(active("UICanvas/SBFillAndHeartsPanel"));
    buttons->SettingClose();
    EXPECT_FALSE(active("UICanvas/SettingsPanel"));
    EXPECT_TRUE(active("UICanvas/SBFillAndHeartsPanel"));
}

} // namespace
