#include "hud/CoinBurst.h"

#include "platform/input/Input.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/time/Time.h"

#include <algorithm>
#include <cmath>

namespace sb {

namespace {
glm::vec2 centre(const RectTransform& rt) {
    const Rect r = rt.canvasRect();
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}
} // namespace

float CoinBurst::totalSeconds() const {
    // The last coin starts count - 1 staggers after the first: the defaults give 0.25 + 0.06 * 7 +
    // 0.5 = 1.17 seconds.
    return delay + stagger * static_cast<float>(std::max(count - 1, 0)) + flight;
}

bool CoinBurst::done() const {
    // A tap not yet seen by this frame's onFrame ends it as well, whichever runs first.
    return input().presses() != presses_ ||
           time().unscaledTime - shownAt_ >= static_cast<double>(totalSeconds());
}

void CoinBurst::onEnable() {
    shownAt_ = time().unscaledTime;
    presses_ = input().presses();
    for (const auto& c : coins_)
        if (RectTransform* rt = c.get()) rt->gameObject().setActive(false);
}

void CoinBurst::onFrame() {
    RectTransform* tmpl = coin.get();
    const RectTransform* a = from.get();
    const RectTransform* b = to.get();
    if (!tmpl || !a || !b) return;
    if (input().presses() != presses_) {
        // A tap: the flight is over, as if it had run its time (and a second more, so that no
        // coin is left a rounding short of its end).
        presses_ = input().presses();
        shownAt_ = std::min(shownAt_, time().unscaledTime - static_cast<double>(totalSeconds()) - 1.0);
    }
    while (static_cast<int>(coins_.size()) < count) {
        GameObject& copy = world().instantiateCopy(tmpl->gameObject(), &transform());
        coins_.emplace_back(copy.getComponent<RectTransform>());
    }
    const glm::vec2 p0 = centre(*a), p2 = centre(*b);
    // The arc bows sideways, away from the straight line, a little differently per coin.
    const glm::vec2 d = p2 - p0;
    const glm::vec2 side = glm::vec2(-d.y, d.x) * 0.25f;
    const RectTransform* layer = gameObject().getComponent<RectTransform>();
    const glm::vec2 origin = layer ? glm::vec2(layer->canvasRect().x, layer->canvasRect().y) : glm::vec2(0.f);
    const double now = time().unscaledTime;
    for (int i = 0; i < static_cast<int>(coins_.size()); ++i) {
        RectTransform* rt = coins_[static_cast<std::size_t>(i)].get();
        if (!rt) continue;
        const double t = (now - shownAt_ - delay - stagger * i) / std::max(flight, 1e-3f);
        const bool flying = i < count && t >= 0.0 && t < 1.0;
        if (rt->gameObject().activeSelf() != flying) rt->gameObject().setActive(flying);
        if (!flying) continue;
        const float s = static_cast<float>(t * t * (3.0 - 2.0 * t));
        const float bow = (i % 2 == 0 ? 1.f : -0.6f) * (1.f - (2.f * s - 1.f) * (2.f * s - 1.f));
        const glm::vec2 p = p0 + d * s + side * bow;
        // The coin's anchors sit at the bottom-left corner of this layer.
        rt->anchorMin = rt->anchorMax = {0.f, 0.f};
        rt->anchoredPosition = p - origin;
    }
}

} // namespace sb
