#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/RectTransform.h"

#include <cstdint>
#include <vector>

namespace sb {

// Coins that fly from one element to another each time the object is shown: `count` copies of
// the `coin` template (an inactive child of this object, which covers the screen), launched
// `stagger` seconds apart after `delay`, each on an arc of `flight` seconds from the centre of
// `from` to the centre of `to`, where it disappears. Real time, like the panels' fade. A tap
// while they fly ends the flight: every coin is in.
class CoinBurst : public Component {
public:
    CompRef<RectTransform> coin;
    CompRef<RectTransform> from;
    CompRef<RectTransform> to;
    int count = 8;
    float delay = 0.25f;
    float stagger = 0.06f;
    float flight = 0.5f;

    void onEnable() override;
    void onFrame() override;

    // Seconds from the show until the last coin has arrived.
    float totalSeconds() const;
    // Every coin has arrived (or a tap ended the flight).
    bool done() const;

private:
    std::vector<CompRef<RectTransform>> coins_;
    double shownAt_ = 0.0;
    std::uint64_t presses_ = 0; // the input's presses when shown
};

} // namespace sb
