/*
 * Moves and fades the hand as a function of the clock alone, measured from the position and
 * opacity saved in onStart, so no error builds up over the cycles.
 */
#include "hud/TutorialHand.h"

#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace sb {

void TutorialHand::onStart() {
    if (const auto* rt = gameObject().getComponent<RectTransform>()) start_ = rt->anchoredPosition;
    if (const auto* img = gameObject().getComponent<Image>()) alpha_ = img->color.a;
    started_ = true;
}

void TutorialHand::onFrame() {
    auto* rt = gameObject().getComponent<RectTransform>();
    if (!started_ || !rt || cycleSeconds <= 0.f) return;
    const double now = time().unscaledTime;
    const float phase = static_cast<float>(std::fmod(now, static_cast<double>(cycleSeconds)) / cycleSeconds);
    // 0-15 %: press; 15-75 %: drag with an ease; 75-100 %: lift and fade at the end.
    const float t = std::clamp((phase - 0.15f) / 0.6f, 0.f, 1.f);
    // Smoothstep: at phase 0.45, t is 0.5 and the hand is halfway along travel.
    const float ease = t * t * (3.f - 2.f * t);
    rt->anchoredPosition = start_ + travel * ease;
    if (auto* img = gameObject().getComponent<Image>()) {
        // At phase 0.85 half the opacity is left; from 0.95 the hand is invisible until the cycle
        // restarts.
        const float fade = phase < 0.75f ? 1.f : std::max(0.f, 1.f - (phase - 0.75f) / 0.2f);
        img->color.a = alpha_ * fade;
    }
}

} // namespace sb
