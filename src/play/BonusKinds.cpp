/*
 * Pays the extra coins of the bonus stages and settles which bucket decides a multiplier stage. A
 * knocked coin pays at once, and the tally sums the paid amounts anew each frame. A multiplier
 * polls its bucket: the first to see it full becomes the chosen one and switches the other buckets
 * off, and LevelCompleted then pays it. stageBucketsWon reads the same chosen mark.
 */
#include "play/BonusKinds.h"

#include "core/EventManager.h"
#include "hud/UIManager.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/Text.h"
#include "play/BucketController.h"

#include <algorithm>
#include <climits>

namespace sb {

namespace {
// Summed in 64 bits and clamped, so a balance near the top of int cannot overflow: 2147483600 plus
// 100 is stored as 2147483647.
void pay(EngineContext& engine, long long coins) {
    const long long sum = static_cast<long long>(UIManager::Golden(engine)) + coins;
    UIManager::SetGolden(engine, static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX)));
}

// The root of the stage an object belongs to (the object under a world root).
GameObject& stageOf(GameObject& go) {
    Transform* t = &go.transform();
    while (t->parent())
        t = t->parent();
    return t->gameObject();
}
} // namespace

void BonusCoin::Knock() {
    if (paid_ > 0 || !gameObject().activeInHierarchy()) return;
    paid_ = std::max(value, 0);
    pay(engine(), paid_);
    gameObject().setActive(false);
}

void BonusCoinTally::onFrame() {
    Text* text = gameObject().getComponent<Text>();
    if (!text) return;
    long long paid = 0;
    // Knocked coins have switched their objects off, so the search must take in inactive ones or
    // they would drop out of the sum.
    for (const BonusCoin* c : gameObject().world()->findObjectsOfType<BonusCoin>(true))
        paid += c->paid();
    text->text = "+" + std::to_string(paid);
}

BucketController* BonusMultiplier::theBucket() const {
    if (BucketController* b = bucket.get()) return b;
    Transform* parent = const_cast<BonusMultiplier*>(this)->transform().parent();
    return parent ? parent->gameObject().getComponent<BucketController>() : nullptr;
}

void BonusMultiplier::onCreate() {
    EventManager::AddListener(EventName::LevelCompleted, this, &BonusMultiplier::LevelCompleted);
}

void BonusMultiplier::onDestroy() {
    EventManager::RemoveListener(EventName::LevelCompleted, this, &BonusMultiplier::LevelCompleted);
}

void BonusMultiplier::onFrame() {
    const BucketController* mine = theBucket();
    if (!chosen_ && mine && mine->IsFull()) choose();
}

void BonusMultiplier::choose() {
    BucketController* mine = theBucket();
    const auto all = stageOf(gameObject()).getComponentsInChildren<BonusMultiplier>(true);
    // With two buckets full in the same frame, the multiplier that runs first wins and the later
    // one stops here.
    if (std::any_of(all.begin(), all.end(), [](const BonusMultiplier* m) { return m->chosen_; })) return;
    chosen_ = true;
    // The other buckets are out of the game: they neither fill on nor complete.
    for (BonusMultiplier* other : all) {
        BucketController* b = other->theBucket();
        if (b && b != mine) b->setEnabled(false);
    }
}

void BonusMultiplier::LevelCompleted(EventParam) {
    // A bucket filled and done within one frame reports before this has seen it full.
    const BucketController* mine = theBucket();
    // Asks for completed(), not IsFull(), so the bucket that sent the report is chosen and not one
    // that is merely full.
    if (!chosen_ && mine && mine->completed()) choose();
    if (!chosen_ || paid_) return;
    paid_ = true;
    // Pays what is left after the HUD's share: factor 3 gives (3 - 1) * 100 = 200, and a factor of
    // 1 or less gives 0.
    pay(engine(), static_cast<long long>(std::max(factor, 1) - 1) * kStageCoins);
}

bool stageBucketsWon(const GameObject& stage) {
    for (const BonusMultiplier* m : stage.getComponentsInChildren<BonusMultiplier>(true)) {
        if (!m->chosen()) continue;
        const BucketController* b = m->theBucket();
        return b && b->IsFull();
    }
    const auto buckets = stage.getComponentsInChildren<BucketController>(true);
    // all_of is true for an empty list, so a stage without buckets needs its own test.
    return !buckets.empty() &&
           std::all_of(buckets.begin(), buckets.end(), [](const BucketController* b) { return b->IsFull(); });
}

} // namespace sb
