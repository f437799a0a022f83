/*
 * Builds the table that ties the HUD's C++ component types to the names content uses for them. One
 * function walks through the types, and each entry gives a type its name and then chains the
 * members designers may fill and the methods that can be bound by name. Nothing is created or run
 * here: the entries hold only names and member pointers, and the behaviour sits in the components'
 * own methods. Members that a component works out while running are mostly left out of its entry.
 */
#include "hud/HudTypes.h"

#include "hud/BucketProgress.h"
#include "hud/CoinBurst.h"
#include "hud/CoinCounter.h"
#include "hud/ControlGating.h"
#include "hud/ElementHint.h"
#include "hud/GaugePercent.h"
#include "hud/HudWidgets.h"
#include "hud/KnifeUnlock.h"
#include "hud/MusicSwitch.h"
#include "hud/RewardCoinFly.h"
#include "hud/TutorialHand.h"
#include "hud/UIManager.h"
#include "hud/WorldLabel.h"
#include "platform/content/Registration.h"

namespace sb {

// In each entry the string equals the C++ identifier, odd spellings included. Renaming a member
// changes only the pointer; the string has to stay as it is for content that already uses it.
void registerHudTypes(Registry& r) {
    r.component<WorldLabel>("WorldLabel");
    r.component<ElementHint>("ElementHint");
    // StageParentWidth and BucketFillHeight are open to designers, but UIManager::onStart
    // overwrites them with measured sizes when LevelStageParent and BucketDoluluk resolve, so a
    // designer's value lasts only where that reference is empty. CloseCompletedFinishPanel,
    // MissOut and YirtikHakkiKazan are operations here and are also attached to their buttons in
    // onStart.
    r.component<UIManager>("UIManager")
        .field("MinLevel", &UIManager::MinLevel)
        .field("MaxLevel", &UIManager::MaxLevel)
        .field("StageCircleCount", &UIManager::StageCircleCount)
        .field("LevelStageParent", &UIManager::LevelStageParent)
        .field("StageParentWidth", &UIManager::StageParentWidth)
        .field("WhatBucketFill", &UIManager::WhatBucketFill)
        .field("BucketDoluluk", &UIManager::BucketDoluluk)
        .field("BucketFillHeight", &UIManager::BucketFillHeight)
        .field("Fill", &UIManager::Fill)
        .field("MarketPanel", &UIManager::MarketPanel)
        .field("BuyTheCoinsMarket", &UIManager::BuyTheCoinsMarket)
        .field("CompletedFinishPanel", &UIManager::CompletedFinishPanel)
        .field("ContinueButton", &UIManager::ContinueButton)
        .field("LevelCountPanel", &UIManager::LevelCountPanel)
        .field("SuccessPanel", &UIManager::SuccessPanel)
        .field("CompletedLevelCount", &UIManager::CompletedLevelCount)
        .field("GoldenCoinsCount", &UIManager::GoldenCoinsCount)
        .field("KnifeImageWin", &UIManager::KnifeImageWin)
        .field("MissOutButton", &UIManager::MissOutButton)
        .field("FailedPanel", &UIManager::FailedPanel)
        .field("YirtikKazanButton", &UIManager::YirtikKazanButton)
        .field("FailTitle", &UIManager::FailTitle)
        .field("OutOfCutsTitle", &UIManager::OutOfCutsTitle)
        .field("OutOfSandTitle", &UIManager::OutOfSandTitle)
        .field("levelManagerGameobject", &UIManager::levelManagerGameobject)
        .field("MainPanel", &UIManager::MainPanel)
        .field("ReadyButton", &UIManager::ReadyButton)
        .field("HapticOnImage", &UIManager::HapticOnImage)
        .field("HapticOffImage", &UIManager::HapticOffImage)
        .field("SoundOnImage", &UIManager::SoundOnImage)
        .field("SoundOffImage", &UIManager::SoundOffImage)
        .operation("SoundButtonClick", &UIManager::SoundButtonClick)
        .operation("HapticButtonClick", &UIManager::HapticButtonClick)
        .operation("CloseCompletedFinishPanel", &UIManager::CloseCompletedFinishPanel)
        .operation("MissOut", &UIManager::MissOut)
        .operation("YirtikHakkiKazan", &UIManager::YirtikHakkiKazan)
        .operation("CloseBuyTheStuff", &UIManager::CloseBuyTheStuff)
        .operation("TimeStop", &UIManager::TimeStop)
        .operation("RefreshCoinUI", &UIManager::RefreshCoinUI)
        .operation("DelayedFailPanelOpen", &UIManager::DelayedFailPanelOpen)
        .operation("Destroy", &UIManager::Destroy);

    r.component<SandFillRatioUI>("SandFillRatioUI")
        .field("doluluk", &SandFillRatioUI::doluluk)
        .field("tik", &SandFillRatioUI::tik);
    r.component<SandBagFillAmountUI>("SandBagFillAmountUI").field("doluluk", &SandBagFillAmountUI::doluluk);
    // The type has no behaviour, so its entry exists for the two image references alone.
    r.component<SandBagDecline>("SandBagDecline")
        .field("doluluk", &SandBagDecline::doluluk)
        .field("tik", &SandBagDecline::tik);
    r.component<BucketProgressUI>("BucketProgressUI")
        .field("fill", &BucketProgressUI::fill)
        .field("tick", &BucketProgressUI::tick)
        .field("label", &BucketProgressUI::label);
    // Takes the CoinBurst component itself, not its object, because RewardCoinFly asks it for
    // totalSeconds and done.
    r.component<RewardCoinFly>("RewardCoinFly").field("burst", &RewardCoinFly::burst);
    r.component<MusicSwitch>("MusicSwitch")
        .field("onImage", &MusicSwitch::onImage)
        .field("offImage", &MusicSwitch::offImage)
        .operation("Toggle", &MusicSwitch::Toggle);
    r.component<CoinCounter>("CoinCounter")
        .field("source", &CoinCounter::source)
        .field("delay", &CoinCounter::delay)
        .field("duration", &CoinCounter::duration);
    r.component<CoinBurst>("CoinBurst")
        .field("coin", &CoinBurst::coin)
        .field("from", &CoinBurst::from)
        .field("to", &CoinBurst::to)
        .field("count", &CoinBurst::count)
        .field("delay", &CoinBurst::delay)
        .field("stagger", &CoinBurst::stagger)
        .field("flight", &CoinBurst::flight);
    // Only the gauge is a reference; the text is looked for on the component's own object, so
    // there is no field for it.
    r.component<GaugePercent>("GaugePercent").field("gauge", &GaugePercent::gauge);
    // The resting position and opacity have no fields, since onStart reads them from the object. A
    // cycleSeconds of zero or less keeps the hand still.
    r.component<TutorialHand>("TutorialHand")
        .field("travel", &TutorialHand::travel)
        .field("cycleSeconds", &TutorialHand::cycleSeconds);
    // The running count, hearts, is public in both knife-heart types but has no field: it is kept
    // at run time.
    r.component<KnifeCounts>("KnifeCounts").field("knifeHearts", &KnifeCounts::knifeHearts);
    r.component<KnifeHeartsCount>("KnifeHeartsCount").field("knifeHearts", &KnifeHeartsCount::knifeHearts);
    // toplananSeker and CandyList are public too, yet stay out of the entry, so content cannot
    // preset them.
    r.component<TotalCandyTextController>("TotalCandyTextController");
    r.component<TouchArea>("TouchArea");
    r.component<MovementControl>("MovementControl")
        .field("ReadyButton", &MovementControl::ReadyButton)
        .field("ReadyActive", &MovementControl::ReadyActive)
        .field("KnifeMovementImage", &MovementControl::KnifeMovementImage);
    r.component<TutorialScript>("TutorialScript");
    r.component<Tutorial3Script>("Tutorial3Script");
    r.component<ButtonScripts>("ButtonScripts")
        .field("SettingsPanel", &ButtonScripts::SettingsPanel)
        .field("MainPanel", &ButtonScripts::MainPanel)
        .field("RefreshButton", &ButtonScripts::RefreshButton)
        .field("SBFillAndHeartsPanel", &ButtonScripts::SBFillAndHeartsPanel)
        .operation("SettingOpen", &ButtonScripts::SettingOpen)
        .operation("SettingClose", &ButtonScripts::SettingClose);

    // The class name is spelled this way in the code as well, so the string matches it.
    r.component<KinfeSliderDoluluk>("KinfeSliderDoluluk")
        .field("knifeDoluluk", &KinfeSliderDoluluk::knifeDoluluk);
    // KnifeSprite and KnifeOwned are paired by position: sprite 0 goes to image 0. Equip needs a
    // GameObject argument and is not registered; equips takes just the index and finds the object
    // by tag.
    r.component<ItemController>("ItemController")
        .field("ownedItems", &ItemController::ownedItems)
        .field("KnifeSprite", &ItemController::KnifeSprite)
        .field("KnifeOwned", &ItemController::KnifeOwned)
        .operation("equips", &ItemController::equips);
}

} // namespace sb
