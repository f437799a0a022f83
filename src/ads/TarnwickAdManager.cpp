/*
 * Runs interstitial and rewarded ads through a repeating cycle: initialise the library, wait for
 * consent where it applies, subscribe, load, show, then load again after a close or a failure.
 * Instance() leads to Init(), and the library's answer leads to Setup(), either directly or later
 * through SetHasUserConsent(). From then on the library's notifications move the cycle on. A show
 * request leaves its callbacks, source and level in member fields for those notifications to read
 * or take, so the fields describe one request at a time. The instance reference, the signals and
 * the subscribed flag sit in per-engine class state and outlast a single manager.
 */
#include "ads/TarnwickAdManager.h"

#include "ads/AdCounters.h"
#include "analytics/Analytics.h"
#include "core/StoredKeys.h"
#include "platform/content/Resources.h"
#include "platform/context/EngineContext.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/time/Time.h"

#include <utility>

namespace sb {

namespace {

TarnwickAdManager::ClassState& classState(EngineContext& e) {
    return e.classState<TarnwickAdManager::ClassState>();
}

// Puts both facts into one text under "reason": code 204 for unit "u1" gives "errorCode: 204
// adUnitId: u1".
ValueMap failureReason(int errorCode, const std::string& adUnitId) {
    ValueMap p;
    p.set("reason", "errorCode: " + std::to_string(errorCode) + " adUnitId: " + adUnitId);
    return p;
}

} // namespace

// The library's notifications go to whichever manager is the instance when they arrive, so a
// subscription made once stays valid even if the instance had to be made again.
template <class... A>
std::function<void(A...)> TarnwickAdManager::routed(EngineContext& e, void (TarnwickAdManager::*fn)(A...)) {
    // The engine is captured by reference, so it must outlive the library's subscriptions. A
    // notification that finds no living manager is dropped.
    return [&e, fn](A... args) {
        TarnwickAdManager* m = classState(e)._instance.get();
        if (m && !m->isDestroyed()) (m->*fn)(args...);
    };
}

// ---------------------------------------------------------------------------------------------
// Class-wide

TarnwickAdManager* TarnwickAdManager::Existing(EngineContext& engine) {
    return classState(engine)._instance.get();
}

// Makes the manager on first use and again if the previous one was destroyed. A replacement goes
// through Init() afresh, but the class state still says whether the routed handlers are
// subscribed.
TarnwickAdManager& TarnwickAdManager::Instance(EngineContext& e) {
    ClassState& st = classState(e);
    TarnwickAdManager* m = st._instance.get();
    if (!m || m->isDestroyed()) {
        GameObject& go = e.world().createObject("TarnwickAdManager");
        e.world().dontDestroyOnLoad(go);
        m = &go.addComponent<TarnwickAdManager>();
        // Stored before Init(), so that code reached from there which asks for the instance finds
        // this one instead of making a second.
        st._instance = m;
        m->Init();
    }
    return *m;
}

void TarnwickAdManager::SetHasUserConsent(EngineContext& e, bool isGranted) {
    ValueMap p;
    p.set("granted", isGranted);
    Analytics::LogEvent("admanager_setuserconsent", p);
    // The library gets the decision before Setup() runs, so the loads started there already come
    // after it.
    AdMediation::of(e).setHasUserConsent(isGranted);
    // A consent screen can only answer a manager that asked for it; without one the decision
    // still reaches the library, and the manager sets itself up when it is made and asks.
    TarnwickAdManager* m = classState(e)._instance.get();
    if (!m) {
        e.log().warning("ADS: user consent given before the ad manager exists");
        return;
    }
    // Picks up where OnSdkInitialized() stopped to wait for the player's answer.
    m->Setup();
}

// The signal belongs to the class state, so a screen can subscribe before a manager exists and
// stays subscribed if the manager is made again.
Signal<bool>& TarnwickAdManager::OnRewardedVideoAvailable(EngineContext& engine) {
    return classState(engine).OnRewardedVideoAvailableEvent;
}

Signal<>& TarnwickAdManager::OnShouldDisplayConsentScreen(EngineContext& engine) {
    return classState(engine).OnShouldDisplayConsentScreen;
}

// ---------------------------------------------------------------------------------------------
// Start-up

AdMediation& TarnwickAdManager::mediation() const {
    return AdMediation::of(engine());
}

void TarnwickAdManager::Init() {
    InterstitialEnabled = true;
    BannerEnabled = false;
    settings = engine().resources().load<TarnwickSettings>(TarnwickSettings::kResourcePath);
    if (!settings) {
        // Without ad units nothing can be loaded; the game runs on without ads.
        engine().log().error("ADS: the record \"TarnwickSettings\" is missing; ads are off");
        // Leaving here means the library is never initialised by this manager. With settings null,
        // configured() stays false, and the load, show and availability methods do nothing or
        // answer false.
        return;
    }
    AdMediation& lib = mediation();
    lib.setSdkKey(settings->ApplovinSDKKey);
    // Subscribed before initializeSdk() so that the answer cannot come before the handler is in
    // place. Unlike the routed handlers this one is bound to the manager that added it, and does
    // nothing once that manager is gone.
    lib.OnSdkInitialized.add(
        [self = CompRef<TarnwickAdManager>(this)](const AdMediation::SdkConfiguration& c) {
            if (TarnwickAdManager* m = self.get()) m->OnSdkInitialized(c);
        });
    lib.initializeSdk();
}

void TarnwickAdManager::OnSdkInitialized(const AdMediation::SdkConfiguration& config) {
    if (config.consentDialogApplies) {
        Analytics::LogEvent("admanager_consentscreendispatched");
        Signal<>& consent = classState(engine()).OnShouldDisplayConsentScreen;
        if (consent.hasSubscribers()) consent.emit();
        // Where the consent dialog applies, no handlers are subscribed and no ads are loaded yet;
        // SetHasUserConsent() calls Setup() once the player has answered. That holds whether or
        // not a screen was listening to the signal.
        return;
    }
    Setup();
}

void TarnwickAdManager::Setup() {
    Analytics::LogEvent("admanager_setup");
    ClassState& st = classState(engine());
    // Setup() can run more than once, for example when consent is given again later. The flag
    // keeps the handlers from being added twice, which would step the milestone counters twice for
    // a single ad. It is class-wide because routed() looks up the current manager itself.
    if (!st.isEventsSetup) {
        EngineContext& e = engine();
        AdMediation& lib = mediation();
        lib.OnRewardedAdLoaded.add(routed(e, &TarnwickAdManager::OnRewardedAdLoadedEvent));
        lib.OnRewardedAdLoadFailed.add(routed(e, &TarnwickAdManager::OnRewardedAdLoadFailedEvent));
        lib.OnRewardedAdDisplayFailed.add(routed(e, &TarnwickAdManager::OnRewardedAdFailedToDisplayEvent));
        lib.OnRewardedAdDisplayed.add(routed(e, &TarnwickAdManager::OnRewardedAdDisplayedEvent));
        lib.OnRewardedAdClicked.add(routed(e, &TarnwickAdManager::OnRewardedAdClickedEvent));
        lib.OnRewardedAdHidden.add(routed(e, &TarnwickAdManager::OnRewardedAdHiddenEvent));
        lib.OnRewardedAdReceivedReward.add(routed(e, &TarnwickAdManager::OnRewardedAdReceivedRewardEvent));
        lib.OnInterstitialLoadFailed.add(routed(e, &TarnwickAdManager::OnInterstitialLoadFailedEvent));
        lib.OnInterstitialDisplayFailed.add(
            routed(e, &TarnwickAdManager::OnInterstitialFailedToDisplayEvent));
        lib.OnInterstitialHidden.add(routed(e, &TarnwickAdManager::OnInterstitialHiddenEvent));
        lib.OnInterstitialDisplayed.add(routed(e, &TarnwickAdManager::OnInterstitialDisplayedEvent));
        lib.OnInterstitialClicked.add(routed(e, &TarnwickAdManager::OnInterstitialClickedEvent));
        st.isEventsSetup = true;
    }
    // Outside the guard: each Setup() asks for both ads, also for a manager that found the
    // handlers already subscribed.
    LoadInterstitial();
    LoadRewardedAd();
}

void TarnwickAdManager::LoadInterstitial() {
    if (configured()) mediation().loadInterstitial(settings->ApplovinInterstitialAdUnitAndroidId);
}

void TarnwickAdManager::LoadRewardedAd() {
    if (configured()) mediation().loadRewardedAd(settings->ApplovinRewardedAdUnitAndroidId);
}

// ---------------------------------------------------------------------------------------------
// Requests

void TarnwickAdManager::ShowInterstitialAd(std::string source, std::string levelId,
                                           std::function<void()> callback) {
    // A refused request is dropped whole: nothing is logged and the callback is neither kept nor
    // called.
    if (!IsInterstitialAvailable() || !InterstitialEnabled) return;
    Analytics::LogAdDisplayed(AdType::INTERSTITIAL, source, levelId);
    // Held until OnInterstitialDisplayedEvent() takes it, so it runs when the ad appears, not when
    // it closes.
    curInterstitialAdOpenedCallback = std::move(callback);
    mediation().showInterstitial(settings->ApplovinInterstitialAdUnitAndroidId);
}

void TarnwickAdManager::ShowRewardedAd(std::string source, std::string levelId,
                                       std::function<void(bool)> rewardedCallback,
                                       std::function<void()> closedCallback) {
    // Neither callback is called when no ad is ready, so a caller that needs an answer has to ask
    // IsRewardedAdAvailable() first.
    if (!IsRewardedAdAvailable()) return;
    Time& time = engine().time();
    // Saved before the freeze, so a game running at 0.5 goes to 0 and comes back to 0.5. CloseAd()
    // or OnRewardedAdFailedToDisplayEvent() puts it back.
    oldTimeScale = time.timeScale;
    time.timeScale = 0.f;
    curSource = std::move(source);
    curLevelId = std::move(levelId);
    curRewardedAdRewardedCallback = std::move(rewardedCallback);
    curRewardedAdClosedCallback = std::move(closedCallback);
    engine().log().info("rewardedAd is loaded");
    // Comes last because the notifications it sets off read the fields filled above.
    mediation().showRewardedAd(settings->ApplovinRewardedAdUnitAndroidId);
}

void TarnwickAdManager::ShowRewardedAd(std::string source, std::string levelId,
                                       std::function<void(bool)> callback) {
    ShowRewardedAd(std::move(source), std::move(levelId), std::move(callback), nullptr);
}

void TarnwickAdManager::ShowAd(std::string source, std::string levelId, std::function<void(bool)> callback) {
    ShowRewardedAd(std::move(source), std::move(levelId), std::move(callback), nullptr);
}

bool TarnwickAdManager::IsRewardedAdAvailable() const {
    return configured() && mediation().isRewardedAdReady(settings->ApplovinRewardedAdUnitAndroidId);
}

bool TarnwickAdManager::IsAdAvailable() const {
    return IsRewardedAdAvailable();
}

bool TarnwickAdManager::IsInterstitialAvailable() const {
    return configured() && mediation().isInterstitialReady(settings->ApplovinInterstitialAdUnitAndroidId);
}

void TarnwickAdManager::CloseAd() {
    // Restored before the callback runs: if that callback shows another ad, ShowRewardedAd() must
    // save the real scale, say 1, and not the frozen 0, or the game would never resume.
    engine().time().timeScale = oldTimeScale;
    // Taken out first: the callback may start the next request, which must not be cleared.
    if (auto closed = std::exchange(curRewardedAdClosedCallback, nullptr)) closed();
    LoadRewardedAd();
}

Routine TarnwickAdManager::CloseAfterRealSecond() {
    // Game time stands still while the ad is up, so the wait counts real time.
    co_await WaitRealSeconds(1.f);
    CloseAd();
}

// ---------------------------------------------------------------------------------------------
// Banner and debugger

void TarnwickAdManager::InitializeBanner(Color bgColor, AdMediation::BannerPosition bannerPos) {
    if (!configured()) return;
    mediation().createBanner(settings->ApplovinBannerAdUnitAndroidId, bannerPos);
    mediation().setBannerBackgroundColor(settings->ApplovinBannerAdUnitAndroidId, bgColor);
}

void TarnwickAdManager::ShowBanner(std::string levelId) {
    // Logs the request itself, whatever BannerEnabled says. Init() sets that flag to false, so the
    // banner appears only after something has turned it on.
    Analytics::LogAdDisplayed(AdType::BANNER, "banner", levelId);
    if (BannerEnabled && configured()) mediation().showBanner(settings->ApplovinBannerAdUnitAndroidId);
}

void TarnwickAdManager::HideBanner() {
    // Does not look at BannerEnabled, so a banner already on screen can still be hidden after the
    // flag is turned off.
    if (configured()) mediation().hideBanner(settings->ApplovinBannerAdUnitAndroidId);
}

void TarnwickAdManager::ShowMediationDebugger() {
    mediation().showMediationDebugger();
}

// ---------------------------------------------------------------------------------------------
// Library notifications

void TarnwickAdManager::OnRewardedAdLoadedEvent(const std::string&, const AdMediation::AdInfo&) {
    engine().log().info("adevent: OnRewardedAdLoadedEvent");
    Signal<bool>& available = classState(engine()).OnRewardedVideoAvailableEvent;
    if (available.hasSubscribers()) available.emit(true);
}

void TarnwickAdManager::OnRewardedAdLoadFailedEvent(const std::string&, const AdMediation::ErrorInfo&) {
    engine().log().info("adevent: OnRewardedAdLoadFailedEvent");
    // Each failed load schedules the next attempt three seconds on, so the retries continue until
    // a load succeeds.
    invoke([this] { LoadRewardedAd(); }, 3.f);
}

void TarnwickAdManager::OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId,
                                                         const AdMediation::ErrorInfo& error,
                                                         const AdMediation::AdInfo&) {
    // No close follows a failed display, so this is the last word on the request: game time
    // resumes here, or the game would stay frozen.
    engine().time().timeScale = oldTimeScale;
    // Emptied before the call, so a callback that requests another ad does not lose the one it has
    // just stored.
    if (auto rewarded = std::exchange(curRewardedAdRewardedCallback, nullptr)) rewarded(false);
    Analytics::LogEvent("adFailedToLoad", failureReason(error.code, adUnitId));
    LoadRewardedAd();
}

void TarnwickAdManager::OnRewardedAdDisplayedEvent(const std::string&, const AdMediation::AdInfo&) {
    engine().log().info("adevent: OnRewardedAdDisplayedEvent");
}

void TarnwickAdManager::OnRewardedAdClickedEvent(const std::string&, const AdMediation::AdInfo&) {
    // Without settings the list is null: the counter still steps, but no milestone is sent. With
    // 10 in the list, a stored 9 becomes 10 and sends "click_rewarded_10".
    stepAdCounter(engine(), StoredKey::ClickRewarded, "click_rewarded_",
                  configured() ? &settings->ClickRewardedCounts : nullptr);
}

void TarnwickAdManager::OnRewardedAdHiddenEvent(const std::string&, const AdMediation::AdInfo&) {
    engine().log().info("adevent: OnRewardedVideoAdClosedEvent event received");
    // OnRewardedAdReceivedRewardEvent() empties this callback, so finding it still set means the
    // ad closed before its reward arrived. If the reward came first, or the caller gave no
    // callback, the ad is closed at once.
    if (curRewardedAdRewardedCallback) {
        // The reward may still be on its way; give it a second before the game resumes.
        engine().log().info("adevent: delay coroutine started");
        // Game time stays at 0 during the wait, since only CloseAd() restores it on this path. A
        // reward arriving within that second still reaches the callback with true.
        startRoutine(CloseAfterRealSecond());
    } else {
        engine().log().info("adevent: CloseAd called directly");
        CloseAd();
    }
}

void TarnwickAdManager::OnRewardedAdReceivedRewardEvent(const std::string&, const AdMediation::Reward& reward,
                                                        const AdMediation::AdInfo&) {
    stepAdCounter(engine(), StoredKey::WatchRewarded, "watch_rewarded_",
                  configured() ? &settings->WatchRewardedCounts : nullptr);
    // A rewarded ad is logged here, when the reward is earned, while an interstitial is logged
    // when it is requested. Source and level are those kept by the last ShowRewardedAd().
    Analytics::LogAdDisplayed(AdType::REWARDED, curSource, curLevelId);
    // Taking the callback out makes sure one request is answered once, and tells
    // OnRewardedAdHiddenEvent() that it need not wait.
    if (auto rewarded = std::exchange(curRewardedAdRewardedCallback, nullptr)) rewarded(true);
    engine().log().info("adevent: RewardedVideoAdRewardedEvent event received for " +
                        std::to_string(reward.amount) + " " + reward.label);
}

void TarnwickAdManager::OnInterstitialLoadFailedEvent(const std::string& adUnitId,
                                                      const AdMediation::ErrorInfo& error) {
    Analytics::LogEvent("interstitialFailedToLoad", failureReason(error.code, adUnitId));
    // The delay comes from the settings record. Without one it is 0, and LoadInterstitial() then
    // does nothing.
    invoke([this] { LoadInterstitial(); }, configured() ? settings->InterstitialReloadAttemptInterval : 0.f);
}

void TarnwickAdManager::OnInterstitialFailedToDisplayEvent(const std::string& adUnitId,
                                                           const AdMediation::ErrorInfo& error,
                                                           const AdMediation::AdInfo&) {
    Analytics::LogEvent("interstitialFailedToShow", failureReason(error.code, adUnitId));
    // Asks for another ad at once; the reload interval applies only to failed loads.
    LoadInterstitial();
}

void TarnwickAdManager::OnInterstitialHiddenEvent(const std::string&, const AdMediation::AdInfo&) {
    engine().log().info("adevent: InterstitialAdClosedEvent event received");
    engine().time().timeScale = oldTimeScale;
    LoadInterstitial();
}

void TarnwickAdManager::OnInterstitialDisplayedEvent(const std::string&, const AdMediation::AdInfo&) {
    stepAdCounter(engine(), StoredKey::WatchInterstitial, "watch_inter_",
                  configured() ? &settings->WatchInterstitialCounts : nullptr);
    // Taken out before it is called, so it runs once per request and may itself store a new one.
    if (auto opened = std::exchange(curInterstitialAdOpenedCallback, nullptr)) opened();
}

void TarnwickAdManager::OnInterstitialClickedEvent(const std::string&, const AdMediation::AdInfo&) {
    stepAdCounter(engine(), StoredKey::ClickInterstitial, "click_inter_",
                  configured() ? &settings->ClickInterstitialCounts : nullptr);
}

} // namespace sb
