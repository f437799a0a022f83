#include "store/StoreAdButton.h"

#include "ads/TarnwickAdManager.h"
#include "core/StoredKeys.h"
#include "hud/UIManager.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/StoredSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/NumberFormat.h"

#include <algorithm>
#include <cstdint>

namespace sb {

void StoreAdButton::onStart() {
    if (Text* label = amountText.get()) label->text = "+" + formatInt(coins);
    CompRef<StoreAdButton> self(this);
    if (Button* button = gameObject().getComponent<Button>()) {
        button->onClick.addListener([self] {
            if (StoreAdButton* b = self.get()) b->Watch();
        });
    }
}

void StoreAdButton::onFrame() {
    // Greyed out while no rewarded ad is ready (not loaded yet, or one is showing).
    if (Button* button = gameObject().getComponent<Button>()) {
        const TarnwickAdManager* ads = TarnwickAdManager::Existing(engine());
        button->interactable = ads && ads->IsRewardedAdAvailable();
    }
}

void StoreAdButton::Watch() {
    TarnwickAdManager* ads = TarnwickAdManager::Existing(engine());
    if (!ads || !ads->IsRewardedAdAvailable()) return;
    // The level the player is on, in the form every ad report uses.
    const long long level = std::max(1, settings().getInt(StoredKey::Level, 1));
    CompRef<StoreAdButton> self(this);
    ads->ShowRewardedAd(source, std::to_string(level * 1000 + 1), [self](bool success) {
        if (StoreAdButton* b = self.get()) b->Rewarded(success);
    });
}

void StoreAdButton::Rewarded(bool success) {
    if (!success || coins <= 0) return;
    // A large balance never wraps round to a negative one.
    const long long sum = static_cast<long long>(UIManager::Golden(engine())) + coins;
    UIManager::SetGolden(engine(), static_cast<int>(std::min<long long>(sum, INT32_MAX)));
}

} // namespace sb
