/*
 * Simulates interstitial, rewarded and banner ads from a seeded profile. Loads and shows settle
 * their outcome at once, but queue() holds the notification until afterFrameHooks() delivers it in
 * a later frame, in order of due time. The state in units_ moves from idle through loading to
 * ready and back to idle when the ad is used, while shown_ holds the one full-screen ad on screen.
 * A load needs the initialised notification to have been delivered first, and a show also needs a
 * ready unit. Calls and delivered notifications are written to the journal.
 */
#include "platform/admediation/AdMediation.h"
#include "platform/context/EngineContext.h"
#include "platform/log/Log.h"
#include "platform/time/Time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace sb {

namespace {

// Keeps the library's draws apart from the game's own random stream, so that showing an ad
// never changes what the game does with the same seed.
std::uint64_t mixSeed(std::uint64_t seed) {
    // Every step can be undone modulo 2^64 (odd multipliers, xor with a right shift), so two
    // different seeds never give the same result.
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The caller appends the rest of the signal's name for the journal: "OnRewardedAd" + "Hidden"
// gives "OnRewardedAdHidden".
const char* prefix(AdMediation::AdFormat format) {
    return format == AdMediation::AdFormat::Interstitial ? "OnInterstitial" : "OnRewardedAd";
}

const char* positionName(AdMediation::BannerPosition p) {
    switch (p) {
    case AdMediation::BannerPosition::TopCenter:
        return "top-center";
    case AdMediation::BannerPosition::BottomCenter:
        return "bottom-center";
    case AdMediation::BannerPosition::Centered:
        return "centered";
    }
    // Reached only by a value outside the enumeration; it matches the default position of a
    // Banner.
    return "bottom-center";
}

AdMediation::AdInfo adInfo(const std::string& unit, std::string_view placement = {}) {
    AdMediation::AdInfo info;
    info.adUnitId = unit;
    info.placement = std::string(placement);
    return info;
}

} // namespace

AdMediation& AdMediation::of(EngineContext& engine) {
    if (auto* s = engine.system<AdMediation>()) return *s;
    return engine.addSystem(std::make_unique<AdMediation>(engine));
}

AdMediation::AdMediation(EngineContext& engine) : engine_(&engine), random_(mixSeed(engine.options().seed)) {
    // The journal must be open before noteCall() writes the session line.
    journal_.open(engine.options().dataDir, engine.log());
    noteCall("session", {}, profile_.name);
}

bool AdMediation::useProfile(std::string_view text) {
    std::string error;
    auto parsed = parseAdSimulationProfile(text, error);
    if (!parsed) {
        // The profile, the random stream and the sequence counters stay as they were when the text
        // does not parse.
        engine_->log().error("ADS: " + error);
        return false;
    }
    setProfile(std::move(*parsed));
    return true;
}

void AdMediation::setProfile(AdSimulationProfile profile) {
    profile_ = std::move(profile);
    // A seed named by the profile is used as it is; otherwise the stream restarts from the same
    // mixed seed as in the constructor, so setting a profile again repeats its draws.
    random_.seed(profile_.seed ? *profile_.seed : mixSeed(engine_->options().seed));
    // Both sequences start over with the new profile. Loaded ads and queued notifications are
    // kept, and a load already in flight keeps the outcome it drew.
    fillsUsed_ = 0;
    displaysUsed_ = 0;
    noteCall("setProfile", {}, profile_.name);
}

void AdMediation::setSdkKey(std::string_view key) {
    // Only whether a key was given is kept, and the journal gets "set" or "empty", not the key.
    sdkKeySet_ = !key.empty();
    noteCall("setSdkKey", {}, sdkKeySet_ ? "set" : "empty");
}

void AdMediation::initializeSdk() {
    noteCall("initializeSdk");
    if (!sdkKeySet_) engine_->log().warning("ADS: initialising the ad library without an SDK key");
    // Copied now, so a profile set during the latency does not change what this initialisation
    // reports.
    const SdkConfiguration config{profile_.consentRequired};
    queue(profile_.initLatency, [this, config] {
        // Set before the signal goes out, so a handler can load its first ad straight away.
        initialized_ = true;
        noteEvent("OnSdkInitialized", {});
        OnSdkInitialized.emit(config);
    });
}

void AdMediation::setHasUserConsent(bool granted) {
    // Recorded for hasUserConsent() and the debugger line; loading and showing do not depend on
    // it.
    consent_ = granted;
    noteCall("setHasUserConsent", {}, granted ? "true" : "false");
}

void AdMediation::loadInterstitial(std::string_view adUnitId) {
    load(AdFormat::Interstitial, adUnitId);
}
bool AdMediation::isInterstitialReady(std::string_view adUnitId) const {
    return isReady(AdFormat::Interstitial, adUnitId);
}
void AdMediation::showInterstitial(std::string_view adUnitId, std::string_view placement) {
    show(AdFormat::Interstitial, adUnitId, placement);
}
void AdMediation::loadRewardedAd(std::string_view adUnitId) {
    load(AdFormat::Rewarded, adUnitId);
}
bool AdMediation::isRewardedAdReady(std::string_view adUnitId) const {
    return isReady(AdFormat::Rewarded, adUnitId);
}
void AdMediation::showRewardedAd(std::string_view adUnitId, std::string_view placement) {
    show(AdFormat::Rewarded, adUnitId, placement);
}

void AdMediation::load(AdFormat format, std::string_view adUnitId) {
    noteCall(format == AdFormat::Interstitial ? "loadInterstitial" : "loadRewardedAd", adUnitId);
    const std::string unit(adUnitId);
    // Captures by value because it runs in a later frame, when the caller's string_view may no
    // longer be valid.
    auto fail = [this, format, unit](int code, std::string message) {
        noteEvent(std::string(prefix(format)) + "LoadFailed", unit, code);
        (format == AdFormat::Interstitial ? OnInterstitialLoadFailed : OnRewardedAdLoadFailed)
            .emit(unit, ErrorInfo{code, std::move(message)});
    };
    // Checked before initialisation, so an empty unit gets the invalid-unit code in either case.
    // Neither early failure creates an entry in units_ or uses up a draw.
    if (unit.empty()) {
        queue(0.f, [fail] { fail(kErrorInvalidAdUnit, "Invalid ad unit"); });
        return;
    }
    if (!initialized_) {
        queue(0.f, [fail] { fail(kErrorNotInitialized, "The SDK is not initialised"); });
        return;
    }
    Unit& u = units_[{format, unit}];
    // One load in flight per unit, and a loaded ad waits until it is shown.
    if (u.state != UnitState::Idle) return;
    u.state = UnitState::Loading;
    // Drawn at the call and not at the answer, so the fill sequence follows the order of the
    // loads. Interstitial and rewarded loads share one counter.
    const bool fills = draw(profile_.fillSequence, fillsUsed_, profile_.fillChance);
    const int noFill = profile_.noFillErrorCode;
    queue(profile_.loadLatency, [this, format, unit, fills, noFill, fail] {
        Unit& loading = units_[{format, unit}];
        if (loading.state != UnitState::Loading) return;
        if (!fills) {
            // Back to idle before the failure is emitted, so a handler can retry at once; in any
            // other state its load would be ignored.
            loading.state = UnitState::Idle;
            fail(noFill, "No fill");
            return;
        }
        loading.state = UnitState::Ready;
        noteEvent(std::string(prefix(format)) + "Loaded", unit);
        (format == AdFormat::Interstitial ? OnInterstitialLoaded : OnRewardedAdLoaded)
            .emit(unit, adInfo(unit));
    });
}

bool AdMediation::isReady(AdFormat format, std::string_view adUnitId) const {
    const auto it = units_.find({format, std::string(adUnitId)});
    return it != units_.end() && it->second.state == UnitState::Ready;
}

void AdMediation::show(AdFormat format, std::string_view adUnitId, std::string_view placement) {
    noteCall(format == AdFormat::Interstitial ? "showInterstitial" : "showRewardedAd", adUnitId);
    const std::string unit(adUnitId);
    AdInfo info = adInfo(unit, placement);
    if (!initialized_)
        return displayFailed(format, unit, info, kErrorNotInitialized, "The SDK is not initialised");
    if (!isReady(format, unit)) return displayFailed(format, unit, info, kErrorNotReady, "No ad is ready");
    // Tested before the unit is touched, so an ad refused because another is showing stays ready
    // for a later try.
    if (shown_) return displayFailed(format, unit, info, kErrorAlreadyShowing, "Another ad is showing");
    units_[{format, unit}].state = UnitState::Idle; // the loaded ad is used up, shown or not
    if (draw(profile_.displayFailureSequence, displaysUsed_, profile_.displayFailureChance)) {
        displayFailed(format, unit, info, profile_.displayErrorCode, "The ad failed to display");
        if (profile_.hiddenAfterDisplayFailure) {
            // Has the same delay as the failure queued just above, so the later sequence number
            // puts the close after it.
            queue(profile_.displayLatency, [this, format, unit, info] {
                noteEvent(std::string(prefix(format)) + "Hidden", unit);
                (format == AdFormat::Interstitial ? OnInterstitialHidden : OnRewardedAdHidden)
                    .emit(unit, info);
            });
        }
        return;
    }

    // Ids start at 1; 0 marks notifications that belong to no show.
    const std::uint64_t showId = nextShowId_++;
    // With a latency of 0.05 and a watch of 3 seconds, a show at time 10 is displayed at 10.05,
    // can be clicked at 11.55 and closes at 13.05.
    const float closeDelay = profile_.displayLatency + profile_.watchSeconds;
    shown_ = ShownAd{format, unit,
                     autoClose_ ? engine_->time().unscaledTime + closeDelay
                                : std::numeric_limits<double>::infinity(),
                     engine_->time().unscaledTime + closeDelay, showId};
    // The ad takes the screen, and the focus with it, from the game until it closes.
    engine_->setCovered(true);
    queue(profile_.displayLatency, [this, format, unit, info] {
        noteEvent(std::string(prefix(format)) + "Displayed", unit);
        (format == AdFormat::Interstitial ? OnInterstitialDisplayed : OnRewardedAdDisplayed).emit(unit, info);
    });
    // Each ad that gets this far takes one draw, even when the click chance is 0.
    if (random_.value() < profile_.clickChance) {
        queue(
            profile_.displayLatency + profile_.watchSeconds * 0.5f,
            [this, format, unit, info] {
                noteEvent(std::string(prefix(format)) + "Clicked", unit);
                (format == AdFormat::Interstitial ? OnInterstitialClicked : OnRewardedAdClicked)
                    .emit(unit, info);
            },
            showId, Part::Click);
    }
    // Must be queued before the close: both are due at the same time, and the lower sequence
    // number is delivered first.
    if (format == AdFormat::Rewarded && profile_.reward == RewardTiming::BeforeClose) {
        queue(
            closeDelay, [this, unit, info] { deliverReward(unit, info); }, showId, Part::Reward);
    }
    // Read once per show. With automatic closing off, the ad stays until closeShownAd() is called.
    if (autoClose_) {
        queue(
            closeDelay, [this, showId, info] { finishShow(showId, info, true); }, showId, Part::Close);
    }
}

void AdMediation::displayFailed(AdFormat format, const std::string& unit, AdInfo info, int code,
                                std::string message) {
    queue(profile_.displayLatency,
          [this, format, unit, info = std::move(info), code, message = std::move(message)] {
              noteEvent(std::string(prefix(format)) + "DisplayFailed", unit, code);
              (format == AdFormat::Interstitial ? OnInterstitialDisplayFailed : OnRewardedAdDisplayFailed)
                  .emit(unit, ErrorInfo{code, message}, info);
          });
}

void AdMediation::closeShownAd() {
    // A second press while the close is on its way does nothing.
    if (!shown_ || shown_->closing) return;
    shown_->closing = true;
    const std::uint64_t showId = shown_->showId;
    // Closed once the watch is over (the countdown said the reward is earned), the close ends a
    // watched ad: a reward due before the close is still delivered (first: it is due earlier),
    // one due after it follows it.
    const bool watched = engine_->time().unscaledTime + 1e-9 >= shown_->watchedAt;
    // Drops the pending click and automatic close, and the reward too if the watch is not over.
    // Closing at 11 an ad watched to its end at 13.05 therefore pays nothing.
    std::erase_if(pending_, [showId, watched](const Pending& p) {
        return p.showId == showId && p.part != Part::None && !(watched && p.part == Part::Reward);
    });
    AdInfo info = adInfo(shown_->adUnitId);
    // shown_ stays set until this is delivered, so another show before then fails as already
    // showing.
    queue(0.f, [this, showId, info, watched] { finishShow(showId, info, watched); });
}

void AdMediation::finishShow(std::uint64_t showId, const AdInfo& info, bool watched) {
    // Ends each show once. A close already taken from the queue can still run after closeShownAd()
    // has queued its own, and the id keeps the later one from ending a newer ad.
    if (!shown_ || shown_->showId != showId) return;
    // Copied because the reset below destroys the ShownAd they come from.
    const AdFormat format = shown_->format;
    const std::string unit = shown_->adUnitId;
    // The screen is given back before the signal goes out, so a handler can show the next ad from
    // inside it.
    shown_.reset();
    engine_->setCovered(false);
    noteEvent(std::string(prefix(format)) + "Hidden", unit);
    (format == AdFormat::Interstitial ? OnInterstitialHidden : OnRewardedAdHidden).emit(unit, info);
    if (format == AdFormat::Rewarded && watched && profile_.reward == RewardTiming::AfterClose) {
        queue(profile_.rewardDelay, [this, unit, info] { deliverReward(unit, info); });
    }
}

void AdMediation::deliverReward(const std::string& unit, const AdInfo& info) {
    noteEvent("OnRewardedAdReceivedReward", unit);
    // Label and amount come from the profile in use at delivery, not from the one in use when the
    // ad was shown.
    OnRewardedAdReceivedReward.emit(unit, Reward{profile_.rewardLabel, profile_.rewardAmount}, info);
}

void AdMediation::createBanner(std::string_view adUnitId, BannerPosition position) {
    noteCall("createBanner", adUnitId, positionName(position));
    // Creating a banner again moves and hides it but keeps its background colour. It stays hidden
    // until showBanner().
    Banner& b = banners_[std::string(adUnitId)];
    b.position = position;
    b.visible = false;
}

void AdMediation::setBannerBackgroundColor(std::string_view adUnitId, Color color) {
    noteCall("setBannerBackgroundColor", adUnitId);
    const auto it = banners_.find(adUnitId);
    if (it == banners_.end()) {
        engine_->log().warning("ADS: banner colour set before the banner was created");
        return;
    }
    it->second.background = color;
}

void AdMediation::showBanner(std::string_view adUnitId) {
    noteCall("showBanner", adUnitId);
    const auto it = banners_.find(adUnitId);
    if (it == banners_.end()) {
        engine_->log().warning("ADS: banner shown before it was created");
        return;
    }
    it->second.visible = true;
}

void AdMediation::hideBanner(std::string_view adUnitId) {
    noteCall("hideBanner", adUnitId);
    // Unlike showing, hiding an unknown banner passes without a warning.
    if (const auto it = banners_.find(adUnitId); it != banners_.end()) it->second.visible = false;
}

bool AdMediation::isBannerVisible(std::string_view adUnitId) const {
    const auto it = banners_.find(adUnitId);
    return it != banners_.end() && it->second.visible;
}

void AdMediation::showMediationDebugger() {
    noteCall("showMediationDebugger");
    debuggerShown_ = true;
    int ready = 0;
    for (const auto& [key, unit] : units_) {
        if (unit.state == UnitState::Ready) ++ready;
    }
    engine_->log().info("ADS: mediation debugger: profile '" + profile_.name + "', " +
                        (initialized_ ? "initialised" : "not initialised") + ", consent " +
                        (consent_ ? (*consent_ ? "granted" : "refused") : "not asked") + ", " +
                        std::to_string(ready) + " ad(s) ready");
}

std::vector<AdMediation::UnitStatus> AdMediation::unitStatuses() const {
    std::vector<UnitStatus> out;
    // The map's order puts interstitials before rewarded ads, each sorted by unit id.
    for (const auto& [key, unit] : units_) {
        const char* state = unit.state == UnitState::Ready     ? "ready"
                            : unit.state == UnitState::Loading ? "loading"
                                                               : "idle";
        out.push_back({key.first, key.second, state});
    }
    return out;
}

void AdMediation::queue(float delay, std::function<void()> deliver, std::uint64_t showId, Part part) {
    Pending p;
    // A negative delay counts as zero.
    p.at = engine_->time().unscaledTime + std::max(0.f, delay);
    // Even with no delay, something queued in frame 100 is delivered in frame 101 at the earliest.
    p.frame = engine_->time().frameCount;
    p.seq = nextSeq_++;
    p.showId = showId;
    p.part = part;
    p.deliver = std::move(deliver);
    pending_.push_back(std::move(p));
}

// Entries of the sequence come first and use no random number. With {true, false} the first call
// succeeds, the second does not and the third draws. The test against 1 makes a full chance
// certain whatever was drawn.
bool AdMediation::draw(std::vector<bool>& sequence, std::size_t& used, float chance) {
    if (used < sequence.size()) return sequence[used++];
    // Always draw, so a chance of 0 or 1 consumes the stream like any other value would.
    return random_.value() < chance || chance >= 1.f;
}

void AdMediation::afterFrameHooks() {
    if (pending_.empty()) return;
    // The small tolerance absorbs rounding in the summed times; closeShownAd() uses the same one,
    // so both agree on whether a reward is due.
    const double now = engine_->time().unscaledTime + 1e-9;
    const std::int64_t frame = engine_->time().frameCount;
    // Due entries leave pending_ before any handler runs, because a handler may queue more or
    // close the ad, which changes that vector.
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->frame < frame && it->at <= now) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // After a long frame several steps of one ad can be due together; sorting by time and then by
    // queueing order keeps displayed, clicked, reward and close in sequence.
    std::sort(due.begin(), due.end(),
              [](const Pending& a, const Pending& b) { return a.at != b.at ? a.at < b.at : a.seq < b.seq; });
    for (Pending& p : due) {
        // A throwing handler must not take the frame loop down with it.
        try {
            p.deliver();
        } catch (const std::exception& e) {
            engine_->log().error(std::string("ADS: exception in a notification handler: ") + e.what());
        } catch (...) {
            engine_->log().error("ADS: exception in a notification handler");
        }
    }
}

void AdMediation::noteCall(std::string_view op, std::optional<std::string_view> adUnitId,
                           std::string_view detail) {
    // The ordered type writes the fields in the order they are added here.
    nlohmann::ordered_json j;
    j["frame"] = engine_->time().frameCount;
    // Rounded to milliseconds: 12.34567 becomes 12.346.
    j["t"] = std::round(engine_->time().unscaledTime * 1000.0) / 1000.0;
    j["call"] = op;
    // Written whenever a unit was passed, even an empty one, whereas noteEvent() leaves an empty
    // unit out.
    if (adUnitId) j["unit"] = maskAdUnit(*adUnitId);
    if (!detail.empty()) j["detail"] = detail;
    journal_.write(j.dump());
}

void AdMediation::noteEvent(std::string_view event, std::string_view adUnitId, std::optional<int> code) {
    nlohmann::ordered_json j;
    j["frame"] = engine_->time().frameCount;
    j["t"] = std::round(engine_->time().unscaledTime * 1000.0) / 1000.0;
    j["event"] = event;
    if (!adUnitId.empty()) j["unit"] = maskAdUnit(adUnitId);
    if (code) j["code"] = *code;
    journal_.write(j.dump());
}

} // namespace sb
