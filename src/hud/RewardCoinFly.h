#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace sb {

class CoinBurst;

// Coins of a reward (the completed panel's bonus coins, paid once the ad has rewarded) fly to
// the HUD's balance: on CollectCoins the burst object is shown, and hidden again when its last
// coin has arrived. On an always active layer over the HUD.
class RewardCoinFly : public Component {
public:
    CompRef<CoinBurst> burst; // on an inactive child

    void onCreate() override;
    void onDestroy() override;
    void onFrame() override;
    void CollectCoins(EventParam);

private:
    double hideAt_ = -1.0;
};

} // namespace sb
