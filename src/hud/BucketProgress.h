#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <cstdint>

namespace sb {

// The HUD's bucket gauge as the player reads it: how much of the stage's requirement the
// buckets hold, 0 to 100 %, with a tick once it is met.
//
// The level manager raises SandAmountChanged twice a frame, the buckets' share of their
// requirement first and the sandbag's fraction second; the first raise of each frame is the
// one shown here. The required-fill indicator of the UI manager (the sum of the buckets'
// requirements, which passes 100 % on a stage with two buckets) is not what this shows.
class BucketProgressUI : public Component {
public:
    CompRef<Image> fill; // a fill-amount image
    ObjRef tick;         // shown while the requirement is met
    CompRef<Text> label; // "NN %"

    void onCreate() override;
    void onDestroy() override;
    void SandAmountChanged(EventParam p);

    float shown() const { return shown_; }

private:
    std::int64_t frame_ = -1;
    float shown_ = 0.f;
};

} // namespace sb
