/*
 * Describes two types to the registry under text names, pairing each field's text name with a
 * pointer to the member that holds its value.
 */
#include "ads/AdsTypes.h"

#include "ads/TarnwickAdManager.h"
#include "platform/content/Registration.h"
#include "publisher/TarnwickSettings.h"

namespace sb {

// Both chains write into the caller's registry and keep nothing here. The two Enabled flags of the
// manager are set again by TarnwickAdManager::Init, so a value given to them before Init runs does
// not last.
void registerAdsTypes(Registry& r) {
    using S = TarnwickSettings;
    // The text names stand apart from the C++ names: renaming a member leaves its registered name
    // as it was, while editing a string changes it. TarnwickAdManager loads this record in Init
    // and passes only the Android ad unit ids to the mediation library.
    r.record<S>("TarnwickSettings")
        .field("AdmobAppAndroidID", &S::AdmobAppAndroidID)
        .field("AdmobAppIOSID", &S::AdmobAppIOSID)
        .field("IronsourceAppAndroidID", &S::IronsourceAppAndroidID)
        .field("IronsourceAppIOSID", &S::IronsourceAppIOSID)
        .field("KochavaAndroidGUID", &S::KochavaAndroidGUID)
        .field("KochavaIOSGUID", &S::KochavaIOSGUID)
        .field("AppsFlyerSDKKey", &S::AppsFlyerSDKKey)
        .field("AppsFlyerAppleAppId", &S::AppsFlyerAppleAppId)
        .field("ApplovinSDKKey", &S::ApplovinSDKKey)
        .field("ApplovinInterstitialAdUnitIOSId", &S::ApplovinInterstitialAdUnitIOSId)
        .field("ApplovinRewardedAdUnitIOSId", &S::ApplovinRewardedAdUnitIOSId)
        .field("ApplovinBannerAdUnitIOSId", &S::ApplovinBannerAdUnitIOSId)
        .field("ApplovinInterstitialAdUnitAndroidId", &S::ApplovinInterstitialAdUnitAndroidId)
        .field("ApplovinRewardedAdUnitAndroidId", &S::ApplovinRewardedAdUnitAndroidId)
        .field("ApplovinBannerAdUnitAndroidId", &S::ApplovinBannerAdUnitAndroidId)
        .field("InterstitialReloadAttemptInterval", &S::InterstitialReloadAttemptInterval)
        .field("ClickInterstitialCounts", &S::ClickInterstitialCounts)
        .field("WatchInterstitialCounts", &S::WatchInterstitialCounts)
        .field("ClickRewardedCounts", &S::ClickRewardedCounts)
        .field("WatchRewardedCounts", &S::WatchRewardedCounts)
        .field("LevelAchievedCounts", &S::LevelAchievedCounts);

    // Made by TarnwickAdManager::Instance(), never placed in a scene; registered for its name in
    // logs and its designer flags.
    r.component<TarnwickAdManager>("TarnwickAdManager")
        .field("InterstitialEnabled", &TarnwickAdManager::InterstitialEnabled)
        .field("BannerEnabled", &TarnwickAdManager::BannerEnabled)
        .field("DebugMode", &TarnwickAdManager::DebugMode);
}

} // namespace sb
