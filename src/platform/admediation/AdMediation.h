#pragma once

#include "platform/admediation/AdJournal.h"
#include "platform/admediation/AdSimulationProfile.h"
#include "platform/context/EngineSystem.h"
#include "platform/scene/Signal.h"
#include "platform/util/Color.h"
#include "platform/util/Random.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class EngineContext;

// The ad-mediation library of this build: interstitial, rewarded and banner ads, consent and a
// debugger screen. No ad network is reachable from here, so a seeded simulation profile decides
// what the network and the user do. Like the real thing, every answer is asynchronous: it is
// delivered on the main thread in a later frame (after routines), never inside the call that
// caused it. Delays count real time, so ads go on while game time stands still.
class AdMediation : public EngineSystem {
public:
    enum class AdFormat { Interstitial, Rewarded };
    enum class BannerPosition { TopCenter, BottomCenter, Centered };

    struct SdkConfiguration {
        bool consentDialogApplies = false;
    };
    struct AdInfo {
        std::string adUnitId;
        std::string networkName = "simulated";
        std::string placement;
        double revenue = 0.0;
    };
    struct ErrorInfo {
        int code = 0;
        std::string message;
    };
    struct Reward {
        std::string label;
        int amount = 0;
    };

    // Error codes of the library's own making; a load without fill uses the profile's code.
    static constexpr int kErrorNotInitialized = -5001;
    static constexpr int kErrorInvalidAdUnit = -5002;
    static constexpr int kErrorNotReady = -5003;
    static constexpr int kErrorAlreadyShowing = -5004;

    // The engine's library, made on first use.
    static AdMediation& of(EngineContext& engine);
    explicit AdMediation(EngineContext& engine);

    // The simulation. A profile text that does not parse is logged and the profile in use stays.
    bool useProfile(std::string_view text);
    void setProfile(AdSimulationProfile profile);
    const AdSimulationProfile& profile() const { return profile_; }
    // On the desktop a close button ends a full-screen ad; until then it closes by itself.
    void setAutoClose(bool autoClose) { autoClose_ = autoClose; }

    // Set-up.
    void setSdkKey(std::string_view key);
    void initializeSdk();
    bool isInitialized() const { return initialized_; }
    void setHasUserConsent(bool granted);
    std::optional<bool> hasUserConsent() const { return consent_; }

    // Full-screen ads. A unit holds at most one loaded ad; showing it uses it up.
    void loadInterstitial(std::string_view adUnitId);
    bool isInterstitialReady(std::string_view adUnitId) const;
    void showInterstitial(std::string_view adUnitId, std::string_view placement = {});
    void loadRewardedAd(std::string_view adUnitId);
    bool isRewardedAdReady(std::string_view adUnitId) const;
    void showRewardedAd(std::string_view adUnitId, std::string_view placement = {});

    // Banners.
    void createBanner(std::string_view adUnitId, BannerPosition position);
    void setBannerBackgroundColor(std::string_view adUnitId, Color color);
    void showBanner(std::string_view adUnitId);
    void hideBanner(std::string_view adUnitId);
    bool isBannerVisible(std::string_view adUnitId) const;

    void showMediationDebugger();
    bool isMediationDebuggerShown() const { return debuggerShown_; }
    // The debugger screen's close button.
    void hideMediationDebugger() { debuggerShown_ = false; }
    // Every full-screen ad unit used so far and its state ("idle", "loading", "ready"), for the
    // debugger screen.
    struct UnitStatus {
        AdFormat format = AdFormat::Interstitial;
        std::string adUnitId;
        std::string state;
    };
    std::vector<UnitStatus> unitStatuses() const;

    // The full-screen ad on screen now, for a renderer (countdown, close button) and for tests.
    struct ShownAd {
        AdFormat format = AdFormat::Interstitial;
        std::string adUnitId;
        double closesAt = 0.0;  // real time of the automatic close
        double watchedAt = 0.0; // real time at which the ad has been watched to its end
        std::uint64_t showId = 0;
        bool closing = false; // the user closed it; the close notification is on its way
    };
    const ShownAd* shownAd() const { return shown_ ? &*shown_ : nullptr; }
    // The user's close button: ends the ad now. Before the end of the watch a reward not yet
    // earned is not earned; after it the close ends a watched ad, with its reward as the profile
    // times it (before or after the close).
    void closeShownAd();

    // Notifications.
    Signal<const SdkConfiguration&> OnSdkInitialized;
    Signal<const std::string&, const AdInfo&> OnInterstitialLoaded;
    Signal<const std::string&, const ErrorInfo&> OnInterstitialLoadFailed;
    Signal<const std::string&, const ErrorInfo&, const AdInfo&> OnInterstitialDisplayFailed;
    Signal<const std::string&, const AdInfo&> OnInterstitialDisplayed;
    Signal<const std::string&, const AdInfo&> OnInterstitialClicked;
    Signal<const std::string&, const AdInfo&> OnInterstitialHidden;
    Signal<const std::string&, const AdInfo&> OnRewardedAdLoaded;
    Signal<const std::string&, const ErrorInfo&> OnRewardedAdLoadFailed;
    Signal<const std::string&, const ErrorInfo&, const AdInfo&> OnRewardedAdDisplayFailed;
    Signal<const std::string&, const AdInfo&> OnRewardedAdDisplayed;
    Signal<const std::string&, const AdInfo&> OnRewardedAdClicked;
    Signal<const std::string&, const AdInfo&> OnRewardedAdHidden;
    Signal<const std::string&, const Reward&, const AdInfo&> OnRewardedAdReceivedReward;

    const AdJournal& journal() const { return journal_; }
    std::size_t pendingNotifications() const { return pending_.size(); }

    void afterFrameHooks() override;

private:
    enum class UnitState { Idle, Loading, Ready };
    struct Unit {
        UnitState state = UnitState::Idle;
    };
    struct Banner {
        BannerPosition position = BannerPosition::BottomCenter;
        Color background = Color::clear();
        bool visible = false;
    };
    // What a pending notification belongs to, so closing an ad early can drop the rest of it.
    enum class Part { None, Click, Reward, Close };
    struct Pending {
        double at = 0.0;
        std::int64_t frame = 0; // frame in which it was queued; delivered in a later one
        std::uint64_t seq = 0;
        std::uint64_t showId = 0;
        Part part = Part::None;
        std::function<void()> deliver;
    };

    void load(AdFormat format, std::string_view adUnitId);
    bool isReady(AdFormat format, std::string_view adUnitId) const;
    void show(AdFormat format, std::string_view adUnitId, std::string_view placement);
    void displayFailed(AdFormat format, const std::string& unit, AdInfo info, int code, std::string message);
    void finishShow(std::uint64_t showId, const AdInfo& info, bool watched);
    void deliverReward(const std::string& unit, const AdInfo& info);
    void queue(float delay, std::function<void()> deliver, std::uint64_t showId = 0, Part part = Part::None);
    bool draw(std::vector<bool>& sequence, std::size_t& used, float chance);
    // Journal lines: a call made to the library, and a notification it delivered.
    void noteCall(std::string_view op, std::optional<std::string_view> adUnitId = std::nullopt,
                  std::string_view detail = {});
    void noteEvent(std::string_view event, std::string_view adUnitId, std::optional<int> code = std::nullopt);

    EngineContext* engine_;
    AdSimulationProfile profile_;
    Random random_;
    std::size_t fillsUsed_ = 0;
    std::size_t displaysUsed_ = 0;
    bool autoClose_ = true;
    bool sdkKeySet_ = false;
    bool initializing_ = false;
    bool initialized_ = false;
    bool debuggerShown_ = false;
    std::optional<bool> consent_;
    std::map<std::pair<AdFormat, std::string>, Unit> units_;
    std::map<std::string, Banner, std::less<>> banners_;
    std::optional<ShownAd> shown_;
    std::uint64_t nextShowId_ = 1;
    std::vector<Pending> pending_;
    std::uint64_t nextSeq_ = 1;
    AdJournal journal_;
};

} // namespace sb
