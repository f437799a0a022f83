#pragma once

#include <string>
#include <vector>

namespace sb {

// The publisher's configuration record "TarnwickSettings": keys and identifiers of the ad
// mediation and attribution libraries, ad units, the interstitial retry interval and the
// milestone lists. Plain data: loaded by resource path, read directly, never changed at run time.
// Keys live only in content, never in code or logs.
struct TarnwickSettings {
    std::string AdmobAppAndroidID;
    std::string AdmobAppIOSID;
    std::string IronsourceAppAndroidID;
    std::string IronsourceAppIOSID;
    std::string KochavaAndroidGUID;
    std::string KochavaIOSGUID;
    std::string AppsFlyerSDKKey;
    std::string AppsFlyerAppleAppId;
    std::string ApplovinSDKKey;
    std::string ApplovinInterstitialAdUnitIOSId;
    std::string ApplovinRewardedAdUnitIOSId;
    std::string ApplovinBannerAdUnitIOSId;
    std::string ApplovinInterstitialAdUnitAndroidId;
    std::string ApplovinRewardedAdUnitAndroidId;
    std::string ApplovinBannerAdUnitAndroidId;
    float InterstitialReloadAttemptInterval = 0.f;
    std::vector<int> ClickInterstitialCounts;
    std::vector<int> WatchInterstitialCounts;
    std::vector<int> ClickRewardedCounts;
    std::vector<int> WatchRewardedCounts;
    std::vector<int> LevelAchievedCounts;

    // What the designers' reset of the record does.
    void Reset() { InterstitialReloadAttemptInterval = 5.f; }

    static constexpr const char* kResourcePath = "TarnwickSettings";
};

} // namespace sb
