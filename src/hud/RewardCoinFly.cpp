#include "hud/RewardCoinFly.h"

#include "core/EventManager.h"
#include "hud/CoinBurst.h"
#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"

namespace sb {

void RewardCoinFly::onCreate() {
    EventManager::AddListener(EventName::CollectCoins, this, &RewardCoinFly::CollectCoins);
}

void RewardCoinFly::onDestroy() {
    EventManager::RemoveListener(EventName::CollectCoins, this, &RewardCoinFly::CollectCoins);
}

void RewardCoinFly::CollectCoins(EventParam) {
    CoinBurst* b = burst.get();
    if (!b) return;
    // Shown again from the start, also while a burst is still flying.
    b->gameObject().setActive(false);
    b->gameObject().setActive(true);
    hideAt_ = time().unscaledTime + b->totalSeconds();
}

void RewardCoinFly::onFrame() {
    if (hideAt_ < 0.0) return;
    const CoinBurst* b = burst.get();
    // Gone when the last coin is in, or at once when a tap ended the flight.
    if (time().unscaledTime < hideAt_ && b && !b->done()) return;
    hideAt_ = -1.0;
    if (CoinBurst* shown = burst.get()) shown->gameObject().setActive(false);
}

} // namespace sb
