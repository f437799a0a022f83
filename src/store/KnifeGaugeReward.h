#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace sb {

// What the knife gauge of the completed panel leads to: the first time it is full, the player
// wins the first knife of the catalogue they do not own yet (owned, and equipped when the item
// says so), the panel shows it on `badge`, and knifeSliderFull is raised once for the unlock
// bookkeeping. The stored gauge keeps growing; a gauge that has paid out says so on `caption`.
// Keep it on an object that is always active, like the gauge's own component.
class KnifeGaugeReward : public Component {
public:
    ObjRef badge;             // shown on the completion that wins the knife
    CompRef<Image> badgeIcon; // the won knife's icon
    CompRef<Text> caption;    // "NEW KNIFE" until it is won, then `wonCaption`
    std::string wonCaption = "KNIFE WON";

    void onCreate() override;
    void onDestroy() override;
    void onStart() override;
    void onFrame() override;
    void knifeSliderCount(EventParam p);

private:
    bool pending_ = false; // a stage was completed; look at the gauge once its own handler ran
};

} // namespace sb
