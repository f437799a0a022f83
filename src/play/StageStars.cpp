/*
 * Scores a completed stage, animates the result and banks a level's improvement. Events build up
 * the state that scoring relies on: CurNextLevel resets the running minimum, StageLoaded records
 * the bonus flag and cut count, and LastStage or NotLastStage sets whether the result may be
 * stored. These must arrive before LevelCompleted, which reads the buckets and the knife, pays out
 * if due and starts the animation clock. From then on onFrame repaints until paint finds every
 * star settled.
 */
#include "play/StageStars.h"

#include "core/EventManager.h"
#include "core/LevelConfig.h"
#include "hud/UIManager.h"
#include "platform/context/EngineContext.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/storage/StoredSettings.h"
#include "platform/time/Time.h"
#include "platform/ui/RectTransform.h"
#include "play/BucketController.h"
#include "play/KnifeController.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace sb {

// With 12 points of overfill, no cut kept and 3 cuts allowed, the win gives 1 and the overfill 1,
// so 2 stars.
int StageStars::starsFor(float overfillPoints, int cutsKept, int cuts, bool bonus) {
    if (bonus) return 3;
    int stars = 1;
    if (cutsKept > 0 || cuts <= 1) ++stars;
    if (overfillPoints >= kOverfillPoints) ++stars;
    return stars;
}

// Levels count from 1 and characters from 0: in "302" level 3 reads '2', and level 4, past the
// end, reads as 0.
int StageStars::bestOf(const std::string& stored, int level) {
    if (level < 1 || static_cast<std::size_t>(level) > stored.size()) return 0;
    const char c = stored[static_cast<std::size_t>(level - 1)];
    return c >= '0' && c <= '3' ? c - '0' : 0;
}

std::string StageStars::withBest(std::string stored, int level, int stars) {
    if (level < 1 || level > kMaxStoredLevel) return stored;
    // Levels skipped on the way are filled with '0': storing 2 stars for level 3 in "3" gives
    // "302".
    if (stored.size() < static_cast<std::size_t>(level)) stored.resize(static_cast<std::size_t>(level), '0');
    stored[static_cast<std::size_t>(level - 1)] = static_cast<char>('0' + std::clamp(stars, 0, 3));
    return stored;
}

void StageStars::onCreate() {
    EventManager::AddListener(EventName::LevelCompleted, this, &StageStars::LevelCompleted);
    EventManager::AddListener(EventName::CurNextLevel, this, &StageStars::CurNextLevel);
    EventManager::AddListener(EventName::StageLoaded, this, &StageStars::StageLoaded);
    EventManager::AddListener(EventName::LevelDegisti, this, &StageStars::LastStage);
    EventManager::AddListener(EventName::StageDegisti, this, &StageStars::NotLastStage);
}

void StageStars::onDestroy() {
    EventManager::RemoveListener(EventName::LevelCompleted, this, &StageStars::LevelCompleted);
    EventManager::RemoveListener(EventName::CurNextLevel, this, &StageStars::CurNextLevel);
    EventManager::RemoveListener(EventName::StageLoaded, this, &StageStars::StageLoaded);
    EventManager::RemoveListener(EventName::LevelDegisti, this, &StageStars::LastStage);
    EventManager::RemoveListener(EventName::StageDegisti, this, &StageStars::NotLastStage);
}

void StageStars::CurNextLevel(EventParam p) {
    level_ = p.ParamInt;
    // Starts at the maximum, so the first stage's result can only keep or lower it.
    levelStars_ = 3;
}

void StageStars::StageLoaded(EventParam p) {
    bonus_ = p.ParamStageConfig && p.ParamStageConfig->IsBonus;
    // Without a config the count is 0, which starsFor treats like a stage of one cut.
    cuts_ = p.ParamStageConfig ? p.ParamStageConfig->MaxStabCount : 0;
}

void StageStars::LastStage(EventParam) {
    last_ = true;
}

void StageStars::NotLastStage(EventParam) {
    last_ = false;
}

void StageStars::LevelCompleted(EventParam) {
    EngineContext& engine = this->engine();
    World& world = engine.world();
    // The stage before is gone once a stage has loaded: the buckets and the knife are this one's.
    // The least filled bucket over its requirement: every bucket must overfill for the star.
    float overfill = std::numeric_limits<float>::max();
    for (const BucketController* b : world.findObjectsOfType<BucketController>(true))
        overfill = std::min(overfill, b->curFillRatio - b->requiredFillRatio);
    // With no bucket found the starting maximum would remain and earn the overfill star, so it
    // becomes 0.
    if (overfill == std::numeric_limits<float>::max()) overfill = 0.f;
    const KnifeController* knife = world.findObjectOfType<KnifeController>(true);
    const int kept = knife ? knife->KalanYirtikSayisi : 0;
    // The knife's own limit comes first; the count from the stage's config serves only when there
    // is no knife.
    const int cuts = knife ? knife->maxStabCount : cuts_;
    shown_ = starsFor(overfill, kept, cuts, bonus_);
    if (!bonus_) levelStars_ = std::min(levelStars_, shown_);
    shownAt_ = engine.time().unscaledTime;

    // The level's last stage: keep its best, and pay the stars it earns for the first time.
    int paid = 0;
    if (last_ && level_ >= 1) {
        StoredSettings& settings = engine.settings();
        const std::string stored = settings.getString(kStoredKey, "");
        const int best = bestOf(stored, level_);
        // The level cap matters for the payout too: withBest leaves the text unchanged above it,
        // so the same stars would pay again at every completion.
        if (levelStars_ > best && level_ <= kMaxStoredLevel) {
            settings.setString(kStoredKey, withBest(stored, level_, levelStars_));
            // Only the gain is paid: going from a best of 1 to 3 at 25 coins pays 50. A negative
            // coinsPerStar pays nothing.
            paid = (levelStars_ - best) * std::max(coinsPerStar, 0);
            // Added in 64 bits, because an int sum could overflow before the clamp below.
            const long long sum = static_cast<long long>(UIManager::Golden(engine)) + paid;
            UIManager::SetGolden(engine, static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX)));
        }
    }
    if (Text* t = bonusText.get()) {
        t->text = "+" + std::to_string(paid) + " for new stars";
        t->gameObject().setActive(paid > 0);
    }
    paint(shownAt_);
}

void StageStars::onFrame() {
    // A negative shownAt_ means there is nothing to animate.
    if (shownAt_ >= 0.0) paint(engine().time().unscaledTime);
}

// Each earned star pops in after the one before it: it grows past its size and settles; an empty
// one stays grey at its size.
void StageStars::paint(double now) {
    const CompRef<Image>* stars[] = {&star1, &star2, &star3};
    bool settled = true;
    for (int i = 0; i < 3; ++i) {
        Image* img = stars[i]->get();
        if (!img) continue;
        RectTransform* rt = img->gameObject().getComponent<RectTransform>();
        const bool earned = i < shown_;
        // Star i starts stagger * i seconds late. With the defaults, 0.4 s in, the second star has
        // t = (0.4 - 0.25) / 0.3 = 0.5 and so a scale of about 1.04. The lower bound on pop avoids
        // a division by zero.
        const double t = (now - shownAt_ - stagger * i) / std::max(pop, 1e-3f);
        float scale = 1.f;
        if (earned && t < 1.0) {
            settled = false;
            // A star still waiting its turn has a negative t, clamped to 0, so it is drawn at size
            // zero.
            const float k = static_cast<float>(std::clamp(t, 0.0, 1.0));
            // 0 -> 1.25 -> 1: a quick overshoot.
            scale = k < 0.6f ? k / 0.6f * 1.25f : 1.25f - (k - 0.6f) / 0.4f * 0.25f;
        }
        img->color = earned && t >= 0.0 ? earnedColor : emptyColor;
        if (rt) {
            glm::vec2& base = baseSize_[static_cast<std::size_t>(i)];
            // The laid-out size is taken once, before the first scaling overwrites it; reading it
            // again later would compound the scales.
            if (base.x <= 0.f) base = rt->sizeDelta;
            rt->sizeDelta = base * scale;
        }
    }
    // Cleared only after a pass in which every earned star was drawn at scale 1, so none is left
    // at a mid-pop size.
    if (settled) shownAt_ = -1.0;
}

} // namespace sb
