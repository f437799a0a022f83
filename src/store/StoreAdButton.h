#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Text.h"

#include <string>

namespace sb {

// The store's "watch an ad for coins" button, on the button's own object (so every copied
// panel's button has one). A press shows a rewarded ad through the ad manager; an ad watched to
// its reward adds `coins` to the balance, once per ad; an ad that fails to show or is closed
// before its reward gives nothing. The button can be pressed only while a rewarded ad is ready,
// and `amountText` (when set) shows what it gives.
class StoreAdButton : public Component {
public:
    int coins = 200;
    std::string source = "StoreCoins"; // the "ad_displayed" source of these ads
    CompRef<Text> amountText;

    void onStart() override;
    void onFrame() override;

    void Watch();
    void Rewarded(bool success);
};

} // namespace sb
