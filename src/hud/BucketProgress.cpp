#include "hud/BucketProgress.h"

#include "core/EventManager.h"
#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"
#include "platform/ui/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace sb {

void BucketProgressUI::onCreate() {
    EventManager::AddListener(EventName::SandAmountChanged, this, &BucketProgressUI::SandAmountChanged);
}

void BucketProgressUI::onDestroy() {
    EventManager::RemoveListener(EventName::SandAmountChanged, this, &BucketProgressUI::SandAmountChanged);
}

void BucketProgressUI::SandAmountChanged(EventParam p) {
    const std::int64_t frame = time().frameCount;
    if (frame == frame_) return; // the sandbag's fraction, second of the frame
    frame_ = frame;
    shown_ = std::clamp(std::isfinite(p.ParamFloat) ? p.ParamFloat : 0.f, 0.f, 1.f);
    if (Image* g = fill.get()) g->setFillAmount(shown_);
    // The buckets' share is a sum of per-bucket minimums over the sum of requirements: it
    // reaches 1 up to rounding when every bucket holds its share.
    const bool met = shown_ >= 0.9995f;
    if (GameObject* t = tick.get(); t && t->activeSelf() != met) t->setActive(met);
    const int percent = met ? 100 : std::min(99, static_cast<int>(std::floor(shown_ * 100.f)));
    if (Text* t = label.get()) t->text = formatInt(percent) + " %";
}

} // namespace sb
