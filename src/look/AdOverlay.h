#pragma once

#include "platform/render/Painters.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <string>

namespace sb {

class EngineContext;
class Renderer;

// Draws what the ad-mediation stand-in shows on the desktop: a full-screen interstitial or
// rewarded ad with its countdown and close button, and the mediation debugger screen.
class AdOverlay : public ScreenOverlay {
public:
    // The close button of the ad on screen, in game-view pixels (origin bottom left).
    static Rect closeButton(float viewW, float viewH);

    bool active(EngineContext& engine) const override;
    // Seconds until a rewarded ad has earned its reward (0 once it has); tracks the ad shown.
    double remaining(EngineContext& engine);
    // A press on the overlay: closes the ad or the debugger when it lands on the close button.
    // True when the overlay took the press (the game must not see it).
    bool press(EngineContext& engine, float x, float y, float viewW, float viewH) override;

    void paint(EngineContext& engine, Renderer& r) override;

private:
    std::uint64_t showId_ = 0;
    double shownAt_ = 0.0;
};

} // namespace sb
