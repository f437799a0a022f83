#include "HudFixture.h"

#include "platform/haptics/Haptics.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

using namespace sb;
using namespace hudtest;

namespace {

const char* kCoins = "UICanvas/TopBand/CoinGroup/GoldenCoinsCount";
const char* kStoreCoins = "UICanvas/StorePanel/StoreTab/Coins/BuyTheCoinsMarket";
const char* kRow = "UICanvas/TopBand/LevelRow/LevelStageParent";

TEST_F(HudTest, MainSceneLoadsWithTheHudInPlace) {
    loadMain();
    // The objects other components look up by name are where they expect them.
    GameObject* canvas = engine.world().find("UICanvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_NE(canvas->transform().find("ReadyButton"), nullptr);
    EXPECT_NE(canvas->transform().find("KnifeMovementImage"), nullptr);
    // Fresh install: no coins, both switches on.
    EXPECT_EQ(UIManager::Golden(engine), 0);
    EXPECT_EQ(UIManager::SoundClick(engine), 1);
    EXPECT_EQ(UIManager::HapticClick(engine), 1);
    // Measured before the first frame from the gauge and the marker row.
    EXPECT_FLOAT_EQ(ui->BucketFillHeight, 108.f);
    EXPECT_FLOAT_EQ(ui->StageParentWidth, 150.f);
}

TEST_F(HudTest, CoinsAddToTheStoredBalanceAndShowAtOnce) {
    engine.settings().setInt("CurrentGold", 250);
    loadMain();
    EXPECT_EQ(text(kStoreCoins), "250");
    EXPECT_EQ(text(kCoins), "250"); // the HUD shows the stored balance from the first frame
    raise(EventName::LevelCompleted);
    EXPECT_EQ(UIManager::Golden(engine), 350);
    EXPECT_EQ(engine.settings().getInt("CurrentGold"), 350);
    EXPECT_EQ(text(kCoins), "350");
    EXPECT_EQ(text(kStoreCoins), "350");
    EXPECT_TRUE(active("UICanvas/CompletedFinishPanel"));
    raise(EventName::CollectCoins);
    EXPECT_EQ(UIManager::Golden(engine), 550);
    EXPECT_EQ(text(kCoins), "550");
    EXPECT_FALSE(active("UICanvas/CompletedFinishPanel"));
    // A balance near the top does not wrap round to a debt.
    UIManager::SetGolden(engine, 2147483600);
    raise(EventName::LevelCompleted);
    EXPECT_EQ(UIManager::Golden(engine), 2147483647);
}

TEST_F(HudTest, SwitchesCycleOnOffOnAndTellTheKnife) {
    // Both stored off by an earlier run: the switches show "off" and nothing vibrates.
    engine.settings().setInt("SoundClick", 0);
    engine.settings().setInt("HapticClick", 0);
    loadMain();
    auto& sounds = recorder(EventName::SoundClick);
    auto& haptics = recorder(EventName::HapticClick);
    const char* on = "UICanvas/SettingsPanel/Card/SoundButtonRow/SoundButton/SoundOnImage";
    const char* off = "UICanvas/SettingsPanel/Card/SoundButtonRow/SoundButton/SoundOffImage";
    const char* hapticOff = "UICanvas/SettingsPanel/Card/HapticButtonRow/HapticButton/HapticOffImage";
    auto shown = [&](const char* path) { return object(path).getComponent<Image>()->enabled(); };
    EXPECT_FALSE(shown(on));
    EXPECT_TRUE(shown(off));
    EXPECT_TRUE(shown(hapticOff));
    EXPECT_FALSE(Haptics::of(engine).enabled());

    engine.settings().setInt("SoundClick", 1);
    object("UICanvas/SettingsPanel").setActive(true);
    press("SoundButton"); // bound in the scene to UIManager.SoundButtonClick
    EXPECT_EQ(UIManager::SoundClick(engine), 0);
    EXPECT_FALSE(shown(on));
    EXPECT_TRUE(shown(off));
    EXPECT_EQ(sounds.count(), 1);
    press("SoundButton");
    EXPECT_EQ(UIManager::SoundClick(engine), 1);
    EXPECT_TRUE(shown(on));
    EXPECT_FALSE(shown(off));
    EXPECT_EQ(sounds.count(), 2);

    press("HapticButton");
    EXPECT_EQ(UIManager::HapticClick(engine), 1);
    EXPECT_FALSE(shown(hapticOff));
    EXPECT_EQ(haptics.count(), 1);
    EXPECT_EQ(sounds.count(), 2);

    // A damaged stored value turns the switch off, and the next click brings it back to on.
    engine.settings().setInt("SoundClick", 7);
    ui->SoundButtonClick();
    EXPECT_EQ(UIManager::SoundClick(engine), 0);
    ui->SoundButtonClick();
    EXPECT_EQ(UIManager::SoundClick(engine), 1);
}

TEST_F(HudTest, StageMarkersSpreadOverTheRowAndComeBackOnTryAgain) {
    // The first level arrives before the HUD's first frame: its designer width is used.
    loadMain(false);
    raise(EventName::LevelStageGecis, withInt(4));
    raise(EventName::CurrentStage, withInt(0));
    const Transform& row = object(kRow).transform();
    const float step = 150.f / 5.f;
    const float parentX = object(kRow).getComponent<RectTransform>()->anchoredPosition.x;
    auto check = [&] {
        ASSERT_EQ(row.childCount(), 4u);
        for (std::size_t j = 0; j < 4; ++j) {
            const GameObject& m = row.child(j).gameObject();
            EXPECT_EQ(m.name(), "LevelPoint" + std::to_string(j));
            EXPECT_TRUE(m.activeSelf());
            EXPECT_FLOAT_EQ(m.getComponent<RectTransform>()->anchoredPosition.x,
                            static_cast<float>(j + 1) * step + parentX);
            EXPECT_FLOAT_EQ(m.getComponent<RectTransform>()->anchoredPosition.y, 0.f);
        }
    };
    check();
    EXPECT_EQ(ui->StageCountUI.size(), 4u);
    EXPECT_TRUE(row.child(0).child(0).gameObject().activeSelf());
    EXPECT_FALSE(row.child(1).child(0).gameObject().activeSelf());
    engine.runFrames(1);

    // Try again: no new markers; the existing ones are placed and shown again.
    row.child(3).gameObject().setActive(false);
    raise(EventName::LevelStageGecis, withInt(0));
    check();

    // Next level in one frame: old markers leave the row at once, so indices count the new ones.
    raise(EventName::LevelStageClear, withBool(false));
    EXPECT_EQ(row.childCount(), 4u);
    raise(EventName::LevelStageClear, withBool(true));
    raise(EventName::LevelStageGecis, withInt(2));
    raise(EventName::CurrentStage, withInt(1));
    ASSERT_EQ(row.childCount(), 2u);
    EXPECT_FALSE(row.child(0).child(0).gameObject().activeSelf());
    EXPECT_TRUE(row.child(1).child(0).gameObject().activeSelf());
    raise(EventName::CurrentStage, withInt(5)); // no such marker: nothing happens
    engine.runFrames(1);
    EXPECT_EQ(engine.world().findIncludingInactive("LevelPoint3"), nullptr); // the old row is gone
    EXPECT_EQ(ui->StageCountUI.size(), 2u);
}

TEST_F(HudTest, FailPanelOpensAfterADelayUnlessAWinOrRestartSuppressesIt) {
    loadMain();
    const char* panel = "UICanvas/FailedPanel";
    // A plain failure: the panel opens 0.2 s of game time later.
    raise(EventName::LevelFailed);
    engine.runFrames(10); // 0.167 s
    EXPECT_FALSE(active(panel));
    engine.runFrames(3);
    EXPECT_TRUE(active(panel));
    raise(EventName::FailPanelClose);
    EXPECT_FALSE(active(panel));

    // The title and the more-cuts offer follow the reason: used-up cuts, or a bag run empty
    // (cuts cannot help then).
    const char* title = "UICanvas/FailedPanel/Card/Title";
    const char* more = "UICanvas/FailedPanel/Card/YirtikKazanButton";
    for (const bool outOfSand : {true, false}) {
        raise(EventName::LevelFailed, withBool(outOfSand));
        engine.runFrames(13);
        EXPECT_TRUE(active(panel));
        EXPECT_EQ(text(title), outOfSand ? "OUT OF SAND" : "OUT OF CUTS");
        EXPECT_EQ(active(more), !outOfSand);
        raise(EventName::FailPanelClose);
    }

    // After a completed stage (DontFail and kovadolu) no panel opens.
    raise(EventName::LevelCompleted);
    raise(EventName::LevelFailed);
    engine.runFrames(20);
    EXPECT_FALSE(active(panel));

    // The next touch clears DontFail, but the full bucket (kovadolu) still holds it back ...
    UIManager::SetDontFail(engine, false);
    raise(EventName::LevelFailed);
    engine.runFrames(20);
    EXPECT_FALSE(active(panel));
    // ... until a bucket reports being below its requirement again.
    raise(EventName::BucketIsEmpty);
    raise(EventName::LevelFailed);
    engine.runFrames(20);
    EXPECT_TRUE(active(panel));
    raise(EventName::FailPanelClose);

    // A restart suppresses it as well, and shows the ready button.
    raise(EventName::RestartClick);
    EXPECT_TRUE(active("UICanvas/ReadyButton"));
    raise(EventName::LevelFailed);
    engine.runFrames(20);
    EXPECT_FALSE(active(panel));
}

TEST_F(HudTest, TearWinButtonRaisesTearWinAndClosesThePanel) {
    loadMain();
    auto& tears = recorder(EventName::TearWin);
    object("UICanvas/FailedPanel").setActive(true);
    press("YirtikKazanButton");
    EXPECT_EQ(tears.count(), 1);
    EXPECT_FALSE(active("UICanvas/FailedPanel"));
}

TEST_F(HudTest, TimeStopTogglesBetweenRunningAndPaused) {
    loadMain();
    const std::pair<float, float> cases[] = {{1.f, 0.f}, {0.f, 1.f}, {0.5f, 1.f}, {2.f, 1.f}};
    for (const auto& [before, after] : cases) {
        engine.time().timeScale = before;
        raise(EventName::SkinsPanelGameStop);
        EXPECT_EQ(engine.time().timeScale, after) << before;
    }
    engine.time().timeScale = 1.f;
    object("UICanvas/MarketPanel").setActive(true);
    ui->CloseBuyTheStuff();
    EXPECT_FALSE(active("UICanvas/MarketPanel"));
    EXPECT_EQ(engine.time().timeScale, 0.f);
}

TEST_F(HudTest, CompletedPanelShowsTheVariantOfTheLoadedStage) {
    loadMain(false);
    raise(EventName::StageDegisti); // the run's first load: replaced by the first frame
    engine.runFrames(1);
    raise(EventName::LevelCompleted);
    EXPECT_TRUE(active("UICanvas/CompletedFinishPanel/Card/LevelCountPanel"));
    EXPECT_FALSE(active("UICanvas/CompletedFinishPanel/Card/SuccessPanel"));
    press("ContinueButton");
    EXPECT_FALSE(active("UICanvas/CompletedFinishPanel"));

    raise(EventName::StageDegisti);
    raise(EventName::LevelCompleted);
    EXPECT_FALSE(active("UICanvas/CompletedFinishPanel/Card/LevelCountPanel"));
    EXPECT_TRUE(active("UICanvas/CompletedFinishPanel/Card/SuccessPanel"));
}

TEST_F(HudTest, LabelsShowLevelsAndTheRequiredFill) {
    loadMain();
    raise(EventName::CurNextLevel, withInt(12));
    EXPECT_EQ(text("UICanvas/TopBand/LevelRow/MinLevelBadge/MinLevel"), "12");
    EXPECT_EQ(text("UICanvas/TopBand/LevelRow/MaxLevelBadge/MaxLevel"), "13");
    EXPECT_EQ(ui->CompletedLevelCount->text, " Level  12");

    raise(EventName::BucketFillCondition, withFloat(37.5f));
    EXPECT_EQ(ui->WhatBucketFill->text, "37.5 % ");
    EXPECT_FLOAT_EQ(ui->BucketDoluluk->fillAmount(), 0.375f);
    const float base = ui->BucketDoluluk->rectTransform()->anchoredPosition.y;
    EXPECT_EQ(ui->Fill->rectTransform()->anchoredPosition, glm::vec2(0.f, 108.f * 0.375f + base));
    raise(EventName::BucketFillCondition, withFloat(150.f));
    EXPECT_EQ(ui->WhatBucketFill->text, "150 % ");
    EXPECT_EQ(ui->BucketDoluluk->fillAmount(), 1.f);
}

TEST_F(HudTest, MainPanelFollowsTouchAndCameraAndASecondHudReplacesTheFirst) {
    loadMain();
    raise(EventName::FirstTouch);
    EXPECT_FALSE(active("UICanvas/MainPanel"));
    raise(EventName::CameraMoveFinish);
    EXPECT_TRUE(active("UICanvas/MainPanel"));

    UIManager* first = ui;
    auto& second = engine.world().createObject("OtherHud").addComponent<UIManager>();
    EXPECT_EQ(UIManager::instance(engine), &second);
    EXPECT_TRUE(first->isDestroyed());
}

} // namespace
