/*
 * Turns a stored level number into a stage in the scene, then carries play from stage to stage and
 * level to level. A level number selects a record, the record's stages are instantiated one at a
 * time, and the gauges of the current stage are gathered so that each frame can publish their fill
 * and test for completion. Outcomes arrive as bus events that mostly set flags; the frame check or
 * a panel button then moves play on. Dispatch is synchronous, so level and stage fields are set
 * before the events that announce them.
 */
#include "core/LevelManager.h"

#include "ads/TarnwickAdManager.h"
#include "analytics/Analytics.h"
#include "core/EventManager.h"
#include "core/LevelRecords.h"
#include "core/StageGauges.h"
#include "core/StoredKeys.h"
#include "platform/content/Resources.h"
#include "platform/context/EngineContext.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/storage/StoredSettings.h"
#include "platform/ui/Dropdown.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace sb {

namespace {
// Accepts text only when the whole of it is a decimal int: "12" gives 12, while "", "12x" and an
// overflowing number return false. "12x" still writes 12 to out, so callers must use out only
// after a true result.
bool parseInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}
} // namespace

int LevelManager::recordCount() const {
    return countLevelRecords(engine().resources().contentDir());
}

// The count lives in the stored settings rather than in a member, and a missing key reads as 0.
int LevelManager::AdCounter() const {
    return engine().settings().getInt(StoredKey::AdCounter, 0);
}
void LevelManager::SetAdCounter(int value) {
    engine().settings().setInt(StoredKey::AdCounter, value);
}

// Level 7 is reported as "7001". The value follows curLevel, not the record, so repeated records
// still report distinct levels. Callers that load afterwards must take it first, or it names the
// new level.
std::string LevelManager::GetAnalyticsLevel() const {
    return std::to_string(curLevel * 1000 + 1);
}

void LevelManager::onCreate() {
    ConfetiEffect = false;
    // The load itself raises none of the events registered below, so adding these listeners after
    // it misses nothing from the first level.
    LoadLastLevel();
    EventManager::AddListener(EventName::CameraMovementFinished, this, &LevelManager::CameraMovementFinished);
    EventManager::AddListener(EventName::CandyActive, this, &LevelManager::CandyActive);
    EventManager::AddListener(EventName::FirstTear, this, &LevelManager::FirstTear);
    EventManager::AddListener(EventName::WinEffect, this, &LevelManager::WinEffect);
    EventManager::AddListener(EventName::LevelFailed, this, &LevelManager::LevelFailed);
    EventManager::AddListener(EventName::LevelCompleted, this, &LevelManager::LevelCompleted);
}

// ---------------------------------------------------------------------------------------------
// Loading

void LevelManager::LoadLastLevel() {
    StoredSettings& prefs = engine().settings();
    if (!prefs.hasKey(StoredKey::Level)) prefs.setInt(StoredKey::Level, 1);
    // "Level" keeps the stored level even when its record is broken and a later one is played,
    // so that mended content gives the player that level back.
    LoadPlayableLevel(prefs.getInt(StoredKey::Level, 1), &transform(), false);
}

bool LevelManager::LoadLevel(int level, Transform* reference, bool cameraTransition) {
    return LoadLevel(level, reference, cameraTransition, false);
}

// Walks upward from level until one loads. With 30 records and level 5 it tries levels 5 to 34 at
// most, where 31 to 34 wrap to records 1 to 4, so no record is read twice.
bool LevelManager::LoadPlayableLevel(int level, Transform* reference, bool cameraTransition) {
    // Each record is tried once at most; a content with a stray far number ("Level99999") is
    // not searched to its end.
    constexpr int kMostTries = 100;
    // The lower bound of 1 lets LoadLevel run once even with no records, so that it logs the
    // reason.
    const int tries = std::clamp(recordCount(), 1, kMostTries);
    // The limit test keeps level + i from overflowing when the starting level is close to the
    // largest int.
    for (int i = 0; i < tries && level <= std::numeric_limits<int>::max() - i; ++i) {
        if (LoadLevel(level + i, reference, cameraTransition)) return true;
    }
    return false;
}

// Every check that can return false comes before the first event and the first field change, which
// is what leaves the level in place untouched on failure. After that the order is fixed: markers
// cleared, fields set, the level number and stage count announced, then stage 0 loaded.
bool LevelManager::LoadLevel(int level, Transform* reference, bool cameraTransition, bool clearMarkers) {
    EngineContext& engine = this->engine();
    const int count = recordCount();
    if (count == 0) {
        engine.log().error(
            "LEVELS: level " + std::to_string(level) +
            " cannot be played: the content has no level records (resources/Config/LevelN.json)");
        return false;
    }
    // Only this level's record is read, and with it its stages' templates: the other records
    // stay on disk until they are played.
    const int record = levelRecordNumber(level, count);
    const std::string path = levelRecordPath(record);
    auto config = engine.resources().load<LevelConfig>(path);
    if (!config || config->Stages.empty()) {
        // A content error: the resource loader has named the problem; the stage in place stays.
        engine.log().error("LEVELS: level " + std::to_string(level) + " cannot be played: the record '" +
                           path + (config ? "' has no stages" : "' did not load"));
        return false;
    }
    if (clearMarkers) {
        // The HUD's stage markers belong to the level being replaced.
        EventParam clear;
        clear.ParamBool = true;
        EventManager::TriggerEvent(EventName::LevelStageClear, clear);
    }
    // ActiveStageConfig points into this record, so the shared pointer must be held for as long as
    // that stage is in play.
    ActiveLevelConfig = config;
    curLevel = level;
    curRecord = record;
    EventParam p;
    p.ParamInt = level;
    EventManager::TriggerEvent(EventName::CurNextLevel, p);
    EventParam stages;
    stages.ParamInt = static_cast<int>(ActiveLevelConfig->Stages.size());
    EventManager::TriggerEvent(EventName::LevelStageGecis, stages);
    LoadStage(0, reference, cameraTransition);
    return true;
}

// Builds the new stage beside the old one, announces it, and destroys the old one last. The index
// is zero-based: a level of three stages accepts 0 to 2.
void LevelManager::LoadStage(int stageIndex, Transform* reference, bool cameraTransition) {
    if (!ActiveLevelConfig || stageIndex < 0 ||
        stageIndex >= static_cast<int>(ActiveLevelConfig->Stages.size())) {
        return; // outside the level: nothing is loaded, the current stage stays
    }
    const StageConfig& config = ActiveLevelConfig->Stages[static_cast<std::size_t>(stageIndex)];
    const Prefab* prefab = config.Stage.get();
    if (!prefab) {
        engine().log().error("LEVELS: stage " + std::to_string(stageIndex) + " of '" + config.resourcePath +
                             "' has no template");
        return;
    }
    // Resetting both flags stops the previous stage's win or candy event from completing this one.
    ConfetiEffect = false;
    activesugar = true;
    // The new stage takes over the position of the stage it replaces, or the origin on the first
    // load. Without a reference its rotation is the identity.
    const glm::vec3 position = activeStageObject ? activeStageObject->transform().position() : glm::vec3(0.f);
    const glm::quat rotation = reference ? reference->rotation() : glm::quat(1.f, 0.f, 0.f, 0.f);
    GameObject& stage = gameObject().world()->instantiate(*prefab, position, rotation);
    // The old handle has to be moved aside before activeStageObject is overwritten, as the destroy
    // at the end goes through it.
    previousStageObject = activeStageObject;
    activeStageObject = ObjRef(stage);
    ActiveStageConfig = &config;
    curStage = stageIndex;
    // The last stage of a level raises a different event from the others; a level with a single
    // stage raises LevelDegisti at once.
    if (stageIndex + 1 == static_cast<int>(ActiveLevelConfig->Stages.size())) {
        EventManager::TriggerEvent(EventName::LevelDegisti);
    } else {
        EventManager::TriggerEvent(EventName::StageDegisti);
    }
    EventParam current;
    current.ParamInt = curStage;
    EventManager::TriggerEvent(EventName::CurrentStage, current);
    // Replaces the raw gauge pointers of the old stage before that stage is destroyed below, and
    // raises BucketFillCondition ahead of StageLoaded.
    LoadStageRequirements();
    EventParam loaded;
    loaded.ParamFloat = stage.transform().position().x;
    loaded.ParamStageConfig = &config;
    loaded.ParamBool = cameraTransition;
    EventManager::TriggerEvent(EventName::StageLoaded, loaded);
    Analytics::LogLevelStarted(GetAnalyticsLevel());
    if (GameObject* previous = previousStageObject.get()) gameObject().world()->destroy(*previous);
}

// Regathers the gauges and sums what they start from; onFrame divides by these totals. Lists and
// totals are cleared first, so without a stage object they end up empty and 0.
void LevelManager::LoadStageRequirements() {
    ActiveBuckets.clear();
    ActiveSandbags.clear();
    totalRequiredFillRatio = 0.f;
    totalSandbagRequiredFillRatio = 0.f;
    GameObject* stage = activeStageObject.get();
    if (stage) {
        // Active objects of the stage, in hierarchy order, enabled or not.
        ActiveBuckets = stage->getComponentsInChildren<BucketGauge>(false);
        ActiveSandbags = stage->getComponentsInChildren<SandbagGauge>(false);
    }
    for (const BucketGauge* b : ActiveBuckets)
        totalRequiredFillRatio += b->RequiredFillRatio();
    for (const SandbagGauge* s : ActiveSandbags)
        totalSandbagRequiredFillRatio += s->InitialSand();
    EventParam p;
    p.ParamFloat = totalRequiredFillRatio;
    EventManager::TriggerEvent(EventName::BucketFillCondition, p);
}

// In a level of three stages, curStage 1 leads to stage 2, while curStage 2 fails the test (3 < 3)
// and leads to the next level.
void LevelManager::LoadNextStage() {
    if (ActiveLevelConfig && curStage + 1 < static_cast<int>(ActiveLevelConfig->Stages.size())) {
        LoadStage(curStage + 1, nullptr, false);
    } else {
        LoadNextLevel();
    }
}

// curLevel changes only when a record loads, so if no later level can be played, the save writes
// the level still in play.
void LevelManager::LoadNextLevel() {
    EventParam p;
    p.ParamBool = true;
    EventManager::TriggerEvent(EventName::LevelStageClear, p);
    LoadPlayableLevel(curLevel + 1, nullptr, false);
    SaveLevel();
}

void LevelManager::SaveLevel() {
    engine().settings().setInt(StoredKey::Level, curLevel);
}

// Loads curStage again from its template. RestartClick comes after the load, so its listeners run
// after those of StageLoaded.
void LevelManager::Restart() {
    if (GameObject* stage = activeStageObject.get()) gameObject().world()->destroy(*stage);
    LoadStage(curStage, nullptr, false);
    EventManager::TriggerEvent(EventName::RestartClick);
}

// Reloads the level in play from its first stage; the argument has no effect.
void LevelManager::Refresh(int /*RefreshLevel*/) {
    LoadLevel(curLevel, nullptr, false, true);
}

// Reads the chosen option's text, not its position, as the number. The level goes first because
// loading it starts stage 0 and replaces the record that the stage index is then checked against.
// A selector that is missing, has no valid choice or holds other text is skipped.
void LevelManager::LevelSec(int /*Level*/) {
    auto selected = [](const Dropdown* d, int& out) {
        if (!d || d->value() < 0 || d->value() >= static_cast<int>(d->options.size())) return false;
        return parseInt(d->options[static_cast<std::size_t>(d->value())].text, out);
    };
    int level = 0;
    if (selected(LevelDropdown.get(), level)) LoadLevel(level, nullptr, false, true);
    int stage = 0;
    if (selected(StageDropdown.get(), stage)) LoadStage(stage, nullptr, false);
}

// The argument is zero-based: 0 loads "Config/Level1". The options are filled with the texts "0",
// "1" and so on, which LevelSec parses back into stage indices.
void LevelManager::Test(int value) {
    Dropdown* stages = StageDropdown.get();
    if (stages) stages->clearOptions();
    // The level selector names records directly, without the repeat rule.
    auto config = engine().resources().load<LevelConfig>("Config/Level" + std::to_string(value + 1));
    if (!config) return;
    ActiveLevelConfig = config;
    if (!stages) return;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < config->Stages.size(); ++i)
        texts.push_back(std::to_string(i));
    stages->addOptions(texts);
}

// ---------------------------------------------------------------------------------------------
// Every frame

void LevelManager::onFrame() {
    // Runs each frame once the first tear has happened, so a panel that gets shown again is hidden
    // again.
    if (!FirstTearBool) {
        if (GameObject* panel = TutorialPanel.get()) panel->setActive(false);
    }
    // The gauge is the summed fill over the summed requirement: buckets needing 0.5 and 1.5 that
    // hold 0.4 and 0.6 give 1.0 / 2.0 = 0.5.
    float filled = 0.f;
    for (const BucketGauge* b : ActiveBuckets)
        filled += b->GetFillRatio();
    EventParam bucket;
    // A stage without buckets has no bucket gauge to show: send 0 instead of 0 / 0.
    bucket.ParamFloat = totalRequiredFillRatio > 0.f ? filled / totalRequiredFillRatio : 0.f;
    if (ActiveStageConfig && ActiveStageConfig->IsBonus &&
        ActiveStageConfig->BonusKind == StageBonus::Multiplier) {
        // One bucket wins a multiplier stage: the gauge shows the fullest one's share.
        bucket.ParamFloat = 0.f;
        // With the same buckets the shares are 0.8 and 0.4, so 0.8 is sent. Buckets that require
        // nothing are passed over, which avoids dividing by zero.
        for (const BucketGauge* b : ActiveBuckets)
            if (b->RequiredFillRatio() > 0.f)
                bucket.ParamFloat = std::max(bucket.ParamFloat, b->GetFillRatio() / b->RequiredFillRatio());
    }
    EventManager::TriggerEvent(EventName::SandAmountChanged, bucket);
    // This can load the next stage and refill both gauge lists, so the sandbag loop below must
    // read the members afresh and not keep anything taken from them earlier.
    CheckStageComplete();
    float a = 1.f;
    for (const SandbagGauge* s : ActiveSandbags)
        a -= s->RemainingSand();
    EventParam bag;
    // A stage without sandbags has a total of 0 and sends 0 instead of dividing by it.
    bag.ParamFloat =
        totalSandbagRequiredFillRatio != 0.f ? std::fabs(a / totalSandbagRequiredFillRatio) : 0.f;
    EventManager::TriggerEvent(EventName::SandAmountChanged, bag);
}

// A bonus stage is held back while a sandbag still has sand, unless CandyActive has cleared
// activesugar; other stages wait until every bucket is full. An empty list holds nothing back.
// Even then play moves on only after WinEffect has set ConfetiEffect.
void LevelManager::CheckStageComplete() {
    if (ActiveStageConfig && ActiveStageConfig->IsBonus) {
        for (const SandbagGauge* s : ActiveSandbags) {
            if (s->RemainingSand() > 0.f && activesugar) return;
        }
    } else {
        for (const BucketGauge* b : ActiveBuckets) {
            if (!b->IsFull()) return;
        }
    }
    if (ConfetiEffect) LoadNextStage();
}

// ---------------------------------------------------------------------------------------------
// Events

void LevelManager::CameraMovementFinished(EventParam) {
    EventManager::TriggerEvent(EventName::CameraMoveFinish);
    for (BucketGauge* b : ActiveBuckets) {
        if (auto* c = dynamic_cast<Component*>(b)) c->setEnabled(true);
    }
}

void LevelManager::CandyActive(EventParam) {
    activesugar = false;
}
void LevelManager::FirstTear(EventParam) {
    FirstTearBool = false;
}
// Only records the win; the stage changes later, from the frame check, and not inside the event
// that reports it.
void LevelManager::WinEffect(EventParam) {
    ConfetiEffect = true;
}
void LevelManager::LevelCompleted(EventParam) {
    Analytics::LogLevelSucceeded(GetAnalyticsLevel());
}
void LevelManager::LevelFailed(EventParam) {
    Analytics::LogLevelFailed(GetAnalyticsLevel());
}

// ---------------------------------------------------------------------------------------------
// Outcome

bool LevelManager::ShouldShowInterstitial() {
    if (curLevel < 2) return false;
    const int n = AdCounter() + 1;
    SetAdCounter(n);
    return n >= AdInterval;
}

void LevelManager::ResetAdCounter() {
    SetAdCounter(0);
}

// The ad request takes the analytics level before LoadNextStage can change it. Loading does not
// wait for the callback, which only resets the counter.
void LevelManager::ContinueButton() {
    if (ShouldShowInterstitial()) {
        CompRef<LevelManager> self(this);
        TarnwickAdManager::Instance(engine()).ShowInterstitialAd("SkipLevel", GetAnalyticsLevel(), [self] {
            if (LevelManager* lm = self.get()) lm->ResetAdCounter();
        });
    }
    LoadNextStage();
}

void LevelManager::SkipLevelButton() {
    // The callback holds a reference it can test instead of a bare this, so it does nothing if the
    // manager can no longer be reached.
    CompRef<LevelManager> self(this);
    TarnwickAdManager::Instance(engine()).ShowRewardedAd("SkipLevel", GetAnalyticsLevel(),
                                                         [self](bool success) {
                                                             if (LevelManager* lm = self.get())
                                                                 lm->OnSkipLevelRewarded(success);
                                                         });
}

// Without the reward the fail panel and the stage stay as they are.
void LevelManager::OnSkipLevelRewarded(bool success) {
    if (!success) return;
    EventManager::TriggerEvent(EventName::FailPanelClose);
    LoadNextStage();
}

// Declining the skip replays the current stage from its template, and also counts toward the next
// interstitial.
void LevelManager::NoThanksButton() {
    EventManager::TriggerEvent(EventName::LevelStageClear);
    EventManager::TriggerEvent(EventName::FailPanelClose);
    LoadStage(curStage, nullptr, false);
    SetAdCounter(AdCounter() + 1);
    EventManager::TriggerEvent(EventName::LevelStageGecis);
}

void LevelManager::CollectCoinsButton() {
    CompRef<LevelManager> self(this);
    TarnwickAdManager::Instance(engine()).ShowRewardedAd("CollectBonusCoins", GetAnalyticsLevel(),
                                                         [self](bool success) {
                                                             if (LevelManager* lm = self.get())
                                                                 lm->OnCollectCoinsRewarded(success);
                                                         });
}

void LevelManager::OnCollectCoinsRewarded(bool /*success*/) {
    // Raised before the load, so listeners run while the finished stage is still the current one.
    EventManager::TriggerEvent(EventName::CollectCoins);
    LoadNextStage();
}

} // namespace sb
