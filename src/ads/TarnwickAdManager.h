#pragma once

#include "platform/admediation/AdMediation.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Signal.h"
#include "platform/time/Routine.h"
#include "platform/util/Color.h"
#include "publisher/TarnwickSettings.h"

#include <functional>
#include <memory>
#include <string>

namespace sb {

// The one way the game uses the ad-mediation library. Created on first access on its own scene
// object, which survives scene loads; keeps one interstitial and one rewarded ad loaded, shows
// them on request, freezes game time while a rewarded ad is up, and reports to analytics and the
// milestone counters.
class TarnwickAdManager : public Component {
public:
    // What the class keeps for the whole run, per engine.
    struct ClassState {
        CompRef<TarnwickAdManager> _instance;
        bool isEventsSetup = false;
        Signal<bool> OnRewardedVideoAvailableEvent{Signal<bool>::Mode::Unique};
        Signal<> OnShouldDisplayConsentScreen{Signal<>::Mode::AllowDuplicates};
    };

    static TarnwickAdManager& Instance(EngineContext& engine);
    // The engine's ad manager when one has been made, else null; never makes one (a screen that
    // only offers an ad, such as the store's WATCH AD button, asks this).
    static TarnwickAdManager* Existing(EngineContext& engine);
    static void SetHasUserConsent(EngineContext& engine, bool isGranted);
    // Adding a handler that is already there, or removing one that is not, does nothing.
    static Signal<bool>& OnRewardedVideoAvailable(EngineContext& engine);
    static Signal<>& OnShouldDisplayConsentScreen(EngineContext& engine);

    void ShowInterstitialAd(std::string source, std::string levelId, std::function<void()> callback);
    void ShowRewardedAd(std::string source, std::string levelId, std::function<void(bool)> rewardedCallback,
                        std::function<void()> closedCallback);
    void ShowRewardedAd(std::string source, std::string levelId, std::function<void(bool)> callback);
    void ShowAd(std::string source, std::string levelId, std::function<void(bool)> callback);
    bool IsRewardedAdAvailable() const;
    bool IsAdAvailable() const;
    bool IsInterstitialAvailable() const;

    void InitializeBanner(Color bgColor, AdMediation::BannerPosition bannerPos);
    void ShowBanner(std::string levelId);
    void HideBanner();
    void ShowMediationDebugger();

    std::shared_ptr<const TarnwickSettings> settings;
    std::string curSource;
    std::string curLevelId;
    std::function<void(bool)> curRewardedAdRewardedCallback;
    std::function<void()> curRewardedAdClosedCallback;
    std::function<void()> curInterstitialAdOpenedCallback;
    bool InterstitialEnabled = false;
    bool BannerEnabled = false;
    bool DebugMode = false;
    float oldTimeScale = 1.f;

private:
    void Init();
    void OnSdkInitialized(const AdMediation::SdkConfiguration& config);
    void Setup();
    void LoadInterstitial();
    void LoadRewardedAd();
    void CloseAd();
    Routine CloseAfterRealSecond();

    void OnRewardedAdLoadedEvent(const std::string& adUnitId, const AdMediation::AdInfo& info);
    void OnRewardedAdLoadFailedEvent(const std::string& adUnitId, const AdMediation::ErrorInfo& error);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const AdMediation::ErrorInfo& error,
                                          const AdMediation::AdInfo& info);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const AdMediation::AdInfo& info);
    void OnRewardedAdClickedEvent(const std::string& adUnitId, const AdMediation::AdInfo& info);
    void OnRewardedAdHiddenEvent(const std::string& adUnitId, const AdMediation::AdInfo& info);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const AdMediation::Reward& reward,
                                         const AdMediation::AdInfo& info);
    void OnInterstitialLoadFailedEvent(const std::string& adUnitId, const AdMediation::ErrorInfo& error);
    void OnInterstitialFailedToDisplayEvent(const std::string& adUnitId, const AdMediation::ErrorInfo& error,
                                            const AdMediation::AdInfo& info);
    void OnInterstitialHiddenEvent(const std::string& adUnitId, const AdMediation::AdInfo& info);
    void OnInterstitialDisplayedEvent(const std::string& adUnitId, const AdMediation::AdInfo& info);
    void OnInterstitialClickedEvent(const std::string& adUnitId, const AdMediation::AdInfo& info);

    AdMediation& mediation() const;
    // False (after one log line) when the settings record is missing: no ad can be loaded then.
    bool configured() const { return settings != nullptr; }

    template <class... A>
    static std::function<void(A...)> routed(EngineContext& e, void (TarnwickAdManager::*fn)(A...));
};

} // namespace sb
