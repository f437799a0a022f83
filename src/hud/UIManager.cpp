/*
 * Runs the main HUD from bus events: level and stage markers, the bucket gauge, the coin balance,
 * and the completed and failed panels. Balance and switches live in the stored settings, and the
 * labels and images are redrawn from there. State that others ask for without holding the
 * component, such as the current instance and the block on failing, is kept per engine. A failure
 * is shown after a short delay, and a level completed in between cancels it. The row of markers is
 * cleared by one event and filled by another, in that order, for a new level.
 */
#include "hud/UIManager.h"

#include "core/EventManager.h"
#include "core/StoredKeys.h"
#include "platform/audio/SoundCues.h"
#include "platform/context/EngineContext.h"
#include "platform/haptics/Haptics.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/storage/StoredSettings.h"
#include "platform/time/Time.h"
#include "platform/ui/NumberFormat.h"

#include <algorithm>
#include <cstdint>

namespace sb {

namespace {
// Separate from the component, so dontFail and the tutorial count carry over when one UIManager
// replaces another.
struct HudState {
    CompRef<UIManager> instance;
    bool dontFail = false;
    int tutorialsShown = 0;
};
HudState& hud(EngineContext& engine) {
    return engine.classState<HudState>();
}
StoredSettings& storedSettings(EngineContext& engine) {
    return engine.settings();
}
// This and the next two helpers skip a reference that resolves to nothing, so a HUD without some
// panel, image or label still works.
void setActive(const ObjRef& o, bool active) {
    if (GameObject* go = o.get()) go->setActive(active);
}
void enableImage(const CompRef<Image>& i, bool enabled) {
    if (Image* img = i.get()) img->setEnabled(enabled);
}
void setText(const CompRef<Text>& t, std::string text) {
    if (Text* label = t.get()) label->text = std::move(text);
}
// Rewards never wrap a large balance round to a negative one.
int addCoins(int balance, int amount) {
    // Added in 64 bits and then clamped: 2147483600 plus 100 gives 2147483647.
    const long long sum = static_cast<long long>(balance) + amount;
    return static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
}
} // namespace

int UIManager::Golden(EngineContext& engine) {
    return storedSettings(engine).getInt(StoredKey::CurrentGold, 0);
}

// The store is written first because RefreshCoinUI reads the balance back from it. Without a live
// UIManager the balance is still saved.
void UIManager::SetGolden(EngineContext& engine, int value) {
    storedSettings(engine).setInt(StoredKey::CurrentGold, value);
    if (UIManager* ui = instance(engine)) ui->RefreshCoinUI();
}

int UIManager::SoundClick(EngineContext& engine) {
    return storedSettings(engine).getInt(StoredKey::SoundClick, 1);
}
void UIManager::SetSoundClick(EngineContext& engine, int value) {
    storedSettings(engine).setInt(StoredKey::SoundClick, value);
}
int UIManager::HapticClick(EngineContext& engine) {
    return storedSettings(engine).getInt(StoredKey::HapticClick, 1);
}
void UIManager::SetHapticClick(EngineContext& engine, int value) {
    storedSettings(engine).setInt(StoredKey::HapticClick, value);
}

UIManager* UIManager::instance(EngineContext& engine) {
    return hud(engine).instance.get();
}
bool UIManager::DontFail(EngineContext& engine) {
    return hud(engine).dontFail;
}
void UIManager::SetDontFail(EngineContext& engine, bool value) {
    hud(engine).dontFail = value;
}
void UIManager::NoteTutorialShown(EngineContext& engine, bool shown) {
    HudState& st = hud(engine);
    // A count, not a flag: with two tutorials up, closing one leaves 1 and TutorialShowing stays
    // true. A surplus close stops at 0, so the next tutorial still counts as one.
    st.tutorialsShown = std::max(0, st.tutorialsShown + (shown ? 1 : -1));
    // Only showing a tutorial touches the main panel. Closing one does not bring it back;
    // CameraMoveFinish decides that.
    if (UIManager* ui = st.instance.get(); ui && shown) setActive(ui->MainPanel, false);
}
bool UIManager::TutorialShowing(EngineContext& engine) {
    return hud(engine).tutorialsShown > 0;
}

void UIManager::onCreate() {
    EventManager::AddListener(EventName::BucketFillCondition, this, &UIManager::BucketFillCondition);
    EventManager::AddListener(EventName::CurNextLevel, this, &UIManager::CurNextLevel);
    EventManager::AddListener(EventName::LevelStageGecis, this, &UIManager::LevelStageGecis);
    EventManager::AddListener(EventName::LevelStageClear, this, &UIManager::LevelStageClear);
    EventManager::AddListener(EventName::CurrentStage, this, &UIManager::CurrentStage);
    EventManager::AddListener(EventName::LevelCompleted, this, &UIManager::LevelCompleted);
    EventManager::AddListener(EventName::LevelDegisti, this, &UIManager::LevelDegisti);
    EventManager::AddListener(EventName::LevelFailed, this, &UIManager::FailPanelOpen);
    EventManager::AddListener(EventName::FailPanelClose, this, &UIManager::FailPanelClose);
    EventManager::AddListener(EventName::BucketIsEmpty, this, &UIManager::BucketIsEmpty);
    EventManager::AddListener(EventName::SkinsPanelGameStop, this, &UIManager::SkinsPanelGameStop);
    EventManager::AddListener(EventName::CollectCoins, this, &UIManager::CollectCoins);
    EventManager::AddListener(EventName::StageDegisti, this, &UIManager::StageDegisti);
    EventManager::AddListener(EventName::CameraMoveFinish, this, &UIManager::CameraMoveFinish);
    EventManager::AddListener(EventName::FirstTouch, this, &UIManager::FirstTouch);
    EventManager::AddListener(EventName::RestartClick, this, &UIManager::RestartClick);
    HudState& st = hud(engine());
    // The older HUD goes, and the reference is set to this one straight after.
    if (UIManager* older = st.instance.get(); older && older != this) gameObject().world()->destroy(*older);
    st.instance = CompRef<UIManager>(this);
}

void UIManager::onDestroy() {
    HudState& st = hud(engine());
    // When this HUD has been replaced, the reference belongs to the newer one and must stay.
    if (st.instance.get() == this) st.instance = CompRef<UIManager>();
}

void UIManager::onStart() {
    // The switches show what is stored (1 on, anything else off, as the knife reads them), and
    // the vibration follows the stored switch from the start, not only after the first click.
    const bool soundOn = SoundClick(engine()) == 1;
    const bool hapticOn = HapticClick(engine()) == 1;
    enableImage(SoundOnImage, soundOn);
    enableImage(SoundOffImage, !soundOn);
    enableImage(HapticOnImage, hapticOn);
    enableImage(HapticOffImage, !hapticOn);
    Haptics::of(engine()).setEnabled(hapticOn);
    levelGecis = true;
    kovadolu = false;
    // The full height turns a percentage into a position in BucketFillCondition, so the fill line
    // depends on this measurement.
    if (const Image* gauge = BucketDoluluk.get()) {
        if (const RectTransform* rt = gauge->rectTransform()) BucketFillHeight = rt->height();
    }
    if (const RectTransform* parent = LevelStageParent.get()) StageParentWidth = parent->width();
    // Both coin labels, not only the store's: the HUD must not show a stale balance until the
    // first coin change.
    RefreshCoinUI();
    // Each button gets a listener on this object; a button that is not set is skipped.
    if (Button* b = ContinueButton.get()) b->onClick.addListener([this] { CloseCompletedFinishPanel(); });
    if (Button* b = MissOutButton.get()) b->onClick.addListener([this] { MissOut(); });
    if (Button* b = YirtikKazanButton.get()) b->onClick.addListener([this] { YirtikHakkiKazan(); });
}

void UIManager::Destroy() {
    EventManager::RemoveListener(EventName::LevelCompleted, this, &UIManager::LevelCompleted);
    EventManager::RemoveListener(EventName::FirstTouch, this, &UIManager::FirstTouch);
}

// ---------------------------------------------------------------------------------------------
// Bus handlers

void UIManager::FirstTouch(EventParam) {
    setActive(MainPanel, false);
}

void UIManager::CameraMoveFinish(EventParam) {
    // After a camera move the main panel returns, unless a tutorial is up that it would cover or
    // compete with.
    setActive(MainPanel, !TutorialShowing(engine()));
}

void UIManager::BucketIsEmpty(EventParam) {
    kovadolu = false;
}

void UIManager::FailPanelOpen(EventParam p) {
    // The delayed call takes no argument, so the cause of the failure is kept in a member until
    // the panel opens.
    failOutOfSand_ = p.ParamBool;
    invoke([this] { DelayedFailPanelOpen(); }, 0.2f, "DelayedFailPanelOpen");
}

void UIManager::FailPanelClose(EventParam) {
    setActive(FailedPanel, false);
}

void UIManager::RestartClick(EventParam) {
    if (Button* b = ReadyButton.get()) b->gameObject().setActive(true);
    // Also holds back a fail panel whose delay is still running; the block lasts until SetDontFail
    // is called with false.
    SetDontFail(engine(), true);
}

// The value is a percentage. At 25 the gauge fills to 0.25, and with a height of 400 and a gauge
// at y 10 the line moves to 110. Without a gauge the line is placed from 0.
void UIManager::BucketFillCondition(EventParam p) {
    const float v = p.ParamFloat;
    setText(WhatBucketFill, formatGeneral(v) + " % ");
    Image* gauge = BucketDoluluk.get();
    if (gauge) gauge->setFillAmount(v / 100.f);
    if (Image* line = Fill.get()) {
        RectTransform* rt = line->rectTransform();
        const RectTransform* gaugeRt = gauge ? gauge->rectTransform() : nullptr;
        const float base = gaugeRt ? gaugeRt->anchoredPosition.y : 0.f;
        if (rt) rt->anchoredPosition = {0.f, BucketFillHeight * v / 100.f + base};
    }
}

void UIManager::CurNextLevel(EventParam p) {
    setText(MinLevel, formatInt(p.ParamInt));
    // Widened before adding 1, so the largest int does not overflow. Level 4 shows 4 and 5.
    setText(MaxLevel, formatInt(static_cast<long long>(p.ParamInt) + 1));
    setText(CompletedLevelCount, " Level  " + formatInt(p.ParamInt));
}

// Adds as many markers as the event says to those already listed, then lays out the whole list
// again. A new level therefore needs LevelStageClear first, or its markers join the old ones.
void UIManager::LevelStageGecis(EventParam p) {
    RectTransform* parent = LevelStageParent.get();
    if (!parent) return;
    World& world = *gameObject().world();
    const Prefab* marker = StageCircleCount.get();
    for (int i = 0; i < p.ParamInt; ++i) {
        if (!marker) {
            engine().log().error("UIManager: StageCircleCount has no marker template");
            break;
        }
        GameObject& go = world.instantiate(*marker, &parent->transform());
        go.setName("LevelPoint" + std::to_string(i));
        // A marker without an Image still takes a slot, so the others keep their spacing.
        StageCountUI.emplace_back(go.getComponent<Image>());
    }
    if (!StageCountUI.empty()) {
        // One more gap than markers leaves equal room at both ends: a width of 600 with 3 markers
        // gives a step of 150 and positions 150, 300 and 450, plus the row's own x.
        const float step = StageParentWidth / static_cast<float>(StageCountUI.size() + 1);
        for (std::size_t j = 0; j < StageCountUI.size(); ++j) {
            Image* img = StageCountUI[j].get();
            RectTransform* rt = img ? img->rectTransform() : nullptr;
            if (rt)
                rt->anchoredPosition = {static_cast<float>(j + 1) * step + parent->anchoredPosition.x, 0.f};
        }
    }
    for (Transform* child : parent->transform().children())
        child->gameObject().setActive(true);
}

void UIManager::LevelStageClear(EventParam p) {
    if (!p.ParamBool) return;
    // The list is emptied before the row is looked up, so old references are dropped even when
    // there is no row.
    StageCountUI.clear();
    RectTransform* parent = LevelStageParent.get();
    if (!parent) return;
    World& world = *gameObject().world();
    // Destruction waits for the end of the frame, but the new level's markers are made in this
    // one: take the old ones out of the row now so that child indices count the new ones only.
    const auto children = parent->transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        GameObject& old = (*it)->gameObject();
        // Switched off first, because once detached it would otherwise stay active until the frame
        // ends.
        old.setActive(false);
        old.transform().setParent(nullptr, false);
        world.destroy(old);
    }
}

// Stages count from 0, matching the marker's place in the row. The marker's first child is
// switched on and earlier ones are left as they are, so passed stages stay lit. An index outside
// the row is ignored.
void UIManager::CurrentStage(EventParam p) {
    RectTransform* parent = LevelStageParent.get();
    if (!parent) return;
    const Transform& row = parent->transform();
    if (p.ParamInt < 0 || static_cast<std::size_t>(p.ParamInt) >= row.childCount()) return;
    const Transform& marker = row.child(static_cast<std::size_t>(p.ParamInt));
    if (marker.childCount() > 0) marker.child(0).gameObject().setActive(true);
}

// This flag picks the panel in LevelCompleted: true after a level change and at start, false after
// a stage change.
void UIManager::LevelDegisti(EventParam) {
    levelGecis = true;
}

void UIManager::StageDegisti(EventParam) {
    levelGecis = false;
}

// The full-bucket flag and the fail block are both set here, and DelayedFailPanelOpen checks both,
// so a failure reported just before the completion never opens its panel. The 100 coins are stored
// and shown on the labels before the panel appears.
void UIManager::LevelCompleted(EventParam) {
    kovadolu = true;
    SetGolden(engine(), addCoins(Golden(engine()), 100));
    SetDontFail(engine(), true);
    setActive(CompletedFinishPanel, true);
    if (levelGecis) {
        setActive(SuccessPanel, false);
        setActive(LevelCountPanel, true);
    } else {
        setActive(LevelCountPanel, false);
        setActive(SuccessPanel, true);
    }
    // Moves the knife gauge on by one step through KinfeSliderDoluluk's handler.
    EventManager::TriggerEvent(EventName::knifeSliderCount);
    SoundCues::of(engine()).cue("stars", 0.7f);
}

// The same event starts RewardCoinFly's burst, so the balance is raised at once and does not wait
// for the coins to land.
void UIManager::CollectCoins(EventParam) {
    SetGolden(engine(), addCoins(Golden(engine()), 200));
    setActive(CompletedFinishPanel, false);
}

void UIManager::SkinsPanelGameStop(EventParam) {
    TimeStop();
}

// ---------------------------------------------------------------------------------------------
// Operations

void UIManager::toggleSwitch(const char* key, CompRef<Image>& on, CompRef<Image>& off,
                             std::string_view event) {
    StoredSettings& s = storedSettings(engine());
    // Adding 1 turns 0 into 1, which is on, and 1 into 2, which is stored as 0 below. A switch
    // never stored reads as 1, so its first click turns it off.
    s.setInt(key, s.getInt(key, 1) + 1);
    if (s.getInt(key, 1) == 1) {
        enableImage(on, true);
        enableImage(off, false);
    } else {
        // 2 is "was on"; anything else is a damaged stored value, which turns the switch off
        // so that the next click brings it back to a sound 1.
        enableImage(on, false);
        enableImage(off, true);
        s.setInt(key, 0);
    }
    // Sent after the final 0 or 1 is stored, so a listener that reads the setting finds the new
    // value.
    EventManager::TriggerEvent(event);
}

void UIManager::SoundButtonClick() {
    toggleSwitch(StoredKey::SoundClick, SoundOnImage, SoundOffImage, EventName::SoundClick);
}

void UIManager::HapticButtonClick() {
    toggleSwitch(StoredKey::HapticClick, HapticOnImage, HapticOffImage, EventName::HapticClick);
}

void UIManager::CloseCompletedFinishPanel() {
    setActive(CompletedFinishPanel, false);
}

void UIManager::MissOut() {
    setActive(KnifeImageWin, false);
}

void UIManager::YirtikHakkiKazan() {
    // The event only announces the won tear; granting it is left to the listeners.
    EventManager::TriggerEvent(EventName::TearWin);
    setActive(FailedPanel, false);
}

void UIManager::CloseBuyTheStuff() {
    setActive(MarketPanel, false);
    TimeStop();
}

void UIManager::TimeStop() {
    Time& t = engine().time();
    // Only exactly 1 counts as running: 1 becomes 0, and anything else becomes 1. Since it is a
    // toggle, each pause needs one matching call to resume.
    t.timeScale = t.timeScale == 1.f ? 0.f : 1.f;
}

void UIManager::RefreshCoinUI() {
    const std::string balance = formatInt(Golden(engine()));
    setText(GoldenCoinsCount, balance);
    setText(BuyTheCoinsMarket, balance);
}

void UIManager::DelayedFailPanelOpen() {
    GameObject* panel = FailedPanel.get();
    // Checked when the delay is over, not when the failure came in, so whatever happened in
    // between counts.
    if (!panel || DontFail(engine()) || kovadolu) return;
    setText(FailTitle, failOutOfSand_ ? OutOfSandTitle : OutOfCutsTitle);
    // The button that wins another tear is offered only when the cuts ran out; when the sand ran
    // out it is hidden.
    if (Button* more = YirtikKazanButton.get()) more->gameObject().setActive(!failOutOfSand_);
    panel->setActive(true);
    SoundCues::of(engine()).cue("fail", 0.7f);
}

} // namespace sb
