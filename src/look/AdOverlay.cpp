/*
 * Draws a full-screen ad or the mediation debugger over the game and takes the presses that land
 * on it. AdMediation holds what is on screen; this class adds just the moment an ad was first
 * noticed, from which the countdown is worked out. The painter and the press handler both get the
 * close button from closeButton, so the drawn mark and the touch area agree. Both also look at the
 * ad before the debugger, so the press goes to the screen that is painted.
 */
#include "look/AdOverlay.h"

#include "platform/admediation/AdMediation.h"
#include "platform/context/EngineContext.h"
#include "platform/render/Renderer.h"
#include "platform/time/Time.h"

#include <algorithm>
#include <cmath>

namespace sb {

namespace {
constexpr Color kInk = Color::rgb(0x263238);

// The debugger never shows a whole ad unit id: ids are keys of the publisher's account.
std::string masked(const std::string& id) {
    // An id of up to four characters would be shown in full by the line below, so it becomes stars
    // alone.
    if (id.size() <= 4) return std::string(id.size(), '*');
    // Four characters stay readable and at most eight stars follow: a 6-character id ends in 2
    // stars, while ids of 12 and 40 characters both end in 8, so the length does not show either.
    return id.substr(0, 4) + std::string(std::min<std::size_t>(id.size() - 4, 8), '*');
}
} // namespace

Rect AdOverlay::closeButton(float viewW, float viewH) {
    // Sizes are written for a view 960 high and scale with the height. At 960 the button is 56
    // square, 20 in from the right and top edges (76 - 56).
    const float s = viewH / 960.f;
    return {viewW - 76.f * s, viewH - 76.f * s, 56.f * s, 56.f * s};
}

bool AdOverlay::active(EngineContext& engine) const {
    const AdMediation& ads = AdMediation::of(engine);
    return ads.shownAd() != nullptr || ads.isMediationDebuggerShown();
}

double AdOverlay::remaining(EngineContext& engine) {
    const AdMediation& ads = AdMediation::of(engine);
    const auto* shown = ads.shownAd();
    if (!shown) return 0.0;
    // The countdown runs on unscaled time, the same clock paint uses for its animation.
    const double now = engine.time().unscaledTime;
    // A new show id restarts the clock. The start is the first call that sees the ad, which paint
    // makes while drawing it, and not the moment the ad was requested.
    if (shown->showId != showId_) {
        showId_ = shown->showId;
        shownAt_ = now;
    }
    const double total = static_cast<double>(ads.profile().displayLatency + ads.profile().watchSeconds);
    // With a latency of 1 and a watch time of 5, an ad first seen at 100 has 2.0 left at 104; from
    // 106 on the result is held at 0.
    return std::max(0.0, shownAt_ + total - now);
}

bool AdOverlay::press(EngineContext& engine, float x, float y, float viewW, float viewH) {
    AdMediation& ads = AdMediation::of(engine);
    if (ads.shownAd()) {
        // Closing does not wait for the countdown; a press on the button closes the ad at any
        // time.
        if (closeButton(viewW, viewH).contains({x, y})) ads.closeShownAd();
        // A press beside the button is taken as well, or it would reach the game behind the ad.
        return true;
    }
    if (ads.isMediationDebuggerShown()) {
        if (closeButton(viewW, viewH).contains({x, y})) ads.hideMediationDebugger();
        return true;
    }
    return false;
}

void AdOverlay::paint(EngineContext& engine, Renderer& r) {
    AdMediation& ads = AdMediation::of(engine);
    const float w = r.viewWidth(), h = r.viewHeight(), s = h / 960.f;
    const Rect close = closeButton(w, h);
    auto closeMark = [&](Color bg) {
        r.roundedRect(close, close.width * 0.5f, bg);
        r.text("X", "DejaVuSans-Bold", 30.f * s, close, Color::white());
    };
    if (const auto* shown = ads.shownAd()) {
        // Called before anything is drawn, so the first frame of an ad also starts its countdown.
        const double left = remaining(engine);
        const bool rewarded = shown->format == AdMediation::AdFormat::Rewarded;
        r.gradient({0, 0, w, h}, Color::rgb(0x311B92), Color::rgb(0x00897B));
        // The advertised "game": a bright card with a big call to action.
        const Rect card{w * 0.1f, h * 0.25f, w * 0.8f, h * 0.5f};
        r.roundedRect(card, 28.f * s, Color{1, 1, 1, 0.12f});
        const float t = static_cast<float>(engine.time().unscaledTime);
        for (int i = 0; i < 5; ++i) {
            // Five discs share an orbit: 1.2566 is a fifth of a full turn in radians, which spaces
            // them evenly on an ellipse 90 by 60.
            const float a = t * 1.5f + static_cast<float>(i) * 1.2566f;
            const float cx = card.x + card.width * 0.5f + std::cos(a) * 90.f * s;
            const float cy = card.y + card.height * 0.62f + std::sin(a) * 60.f * s;
            const Color col = i % 2 ? Color::rgb(0xFFB300) : Color::rgb(0xE91E63);
            // A 56 square with a corner radius of 28 comes out as a circle.
            r.roundedRect({cx - 28.f * s, cy - 28.f * s, 56.f * s, 56.f * s}, 28.f * s, col);
        }
        r.text("SAMPLE AD", "DejaVuSans-Bold", 40.f * s,
               {card.x, card.y + card.height * 0.22f, card.width, 60.f * s}, Color::white());
        const Rect cta{card.x + card.width * 0.15f, card.y + 24.f * s, card.width * 0.7f, 76.f * s};
        r.roundedRect(cta, 20.f * s, Color::rgb(0x35C759));
        r.text("PLAY NOW", "DejaVuSans-Bold", 32.f * s, cta, Color::white());
        r.roundedRect({16.f * s, h - 56.f * s, 52.f * s, 32.f * s}, 8.f * s, Color::rgb(0xFFB300));
        r.text("Ad", "DejaVuSans-Bold", 20.f * s, {16.f * s, h - 56.f * s, 52.f * s, 32.f * s}, kInk);
        // The countdown ring, then the close button.
        const Rect ring{close.x - 70.f * s, close.y, close.width, close.height};
        // The label stays empty for an ad that is not rewarded, which also leaves out the bar and
        // the warning further down.
        std::string label;
        if (left > 0.0) {
            // The same sum as in remaining, so the ring starts full and empties to nothing at
            // zero.
            const float total = ads.profile().displayLatency + ads.profile().watchSeconds;
            r.roundedRect(ring, ring.width * 0.5f, Color{0, 0, 0, 0.45f});
            // The white share is the time left, for example 3 of 6 seconds fills half. The dark
            // disc drawn after it covers the middle and leaves a rim 5 wide.
            r.roundedRect(ring, ring.width * 0.5f, Color::white(), FillMethod::Radial,
                          total > 0.f ? static_cast<float>(left) / total : 0.f);
            r.roundedRect({ring.x + 5 * s, ring.y + 5 * s, ring.width - 10 * s, ring.height - 10 * s},
                          ring.width * 0.5f, Color::rgb(0x263238));
            // Rounded up, so 2.1 seconds reads 3 and the number stays at 1 or more until the time
            // is over.
            r.text(std::to_string(static_cast<int>(std::ceil(left))), "DejaVuSans-Bold", 24.f * s, ring,
                   Color::white());
            label = rewarded ? "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s" : "";
        } else {
            label = rewarded ? "Reward earned!" : "";
        }
        // The mark is fainter while a reward is still being earned, though press accepts it all
        // the same.
        closeMark(Color{0, 0, 0, left > 0.0 && rewarded ? 0.35f : 0.6f});
        if (!label.empty()) {
            const Rect bar{w * 0.2f, h * 0.12f, w * 0.6f, 54.f * s};
            r.roundedRect(bar, 27.f * s, Color{0, 0, 0, 0.45f});
            r.text(label, "DejaVuSans-Bold", 26.f * s, bar, Color::white());
            if (left > 0.0)
                r.text("Closing now forfeits the reward", "DejaVuSans", 18.f * s,
                       {w * 0.1f, h * 0.12f - 40.f * s, w * 0.8f, 30.f * s}, Color{1, 1, 1, 0.8f});
        }
        // An ad hides the debugger when both are up, in the same order as press.
        return;
    }
    if (ads.isMediationDebuggerShown()) {
        r.rect({0, 0, w, h}, Color::rgb(0xECEFF1));
        r.rect({0, h - 150.f * s, w, 150.f * s}, Color::rgb(0x263238));
        r.text("Mediation Debugger", "DejaVuSans-Bold", 30.f * s, {24.f * s, h - 100.f * s, w, 50.f * s},
               Color::white(), TextAlign::Left);
        r.text("profile: " + ads.profile().name +
                   (ads.isInitialized() ? "  |  initialised" : "  |  not initialised"),
               "DejaVuSans", 18.f * s, {24.f * s, h - 140.f * s, w, 30.f * s}, Color{1, 1, 1, 0.75f},
               TextAlign::Left);
        // The origin is at the bottom, so the list starts 20 under the 150 high header and y falls
        // by 76 for a 64 high row, which leaves gaps of 12.
        float y = h - 170.f * s;
        for (const auto& u : ads.unitStatuses()) {
            const Rect row{16.f * s, y - 64.f * s, w - 32.f * s, 64.f * s};
            r.roundedRect(row, 12.f * s, Color::white());
            const char* kind = u.format == AdMediation::AdFormat::Rewarded ? "Rewarded" : "Interstitial";
            r.text(kind, "DejaVuSans-Bold", 22.f * s, {row.x + 16 * s, row.y + 30 * s, row.width, 30 * s},
                   kInk, TextAlign::Left);
            r.text(masked(u.adUnitId), "DejaVuSans", 18.f * s,
                   {row.x + 16 * s, row.y + 6 * s, row.width, 26 * s}, Color::rgb(0x607D8B), TextAlign::Left);
            // A state other than ready or loading gets the grey pill, with its text written as it
            // comes.
            const Color stateColor = u.state == "ready"     ? Color::rgb(0x35C759)
                                     : u.state == "loading" ? Color::rgb(0xFFB300)
                                                            : Color::rgb(0x9E9E9E);
            const Rect pill{row.x + row.width - 130 * s, row.y + 14 * s, 114 * s, 36 * s};
            r.roundedRect(pill, 18 * s, stateColor);
            r.text(u.state, "DejaVuSans-Bold", 18.f * s, pill, Color::white());
            y -= 76.f * s;
        }
        // With no rows y has not moved, so the notice stands where the first row would be.
        if (ads.unitStatuses().empty())
            r.text("no ad units loaded yet", "DejaVuSans", 22.f * s, {0, y - 40 * s, w, 40 * s}, kInk);
        closeMark(Color{0, 0, 0, 0.5f});
    }
}

} // namespace sb
