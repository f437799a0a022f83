#pragma once

#include <string>
#include <string_view>

namespace sb {

// The keys of the player's stored settings, each spelled here once: the code that reads or writes
// a setting names it through this table. The strings are what stored files on players' devices
// hold; a key is never renamed. Header-only, like the bus's event names, so that every game folder
// (the analytics client too) can use it.
struct StoredKey {
    // The level the game starts at (absent on a fresh install, then written as 1).
    static constexpr const char* Level = "Level";
    static constexpr const char* AdCounter = "ad_counter";
    // The player's coins and the two switches of the HUD.
    static constexpr const char* CurrentGold = "CurrentGold";
    static constexpr const char* SoundClick = "SoundClick";
    static constexpr const char* HapticClick = "HapticClick";
    static constexpr const char* MusicOn = "MusicOn";
    // The two tutorials, each counted up once it was touched.
    static constexpr const char* Tutorial1 = "Tutorial1";
    static constexpr const char* Tutorial3 = "Tutorial3";
    // The knife-unlock gauge and the knives it unlocked.
    static constexpr const char* CurrentKnifeSlider = "CurrentKnifeSlider";
    static constexpr const char* OpenKnifes = "OpenKnifes";
    static constexpr const char* KnifeImage = "KnifeImage";
    // The elements whose hint the player has seen, separated by ','.
    static constexpr const char* HintsSeen = "HintsSeen";
    // The best stars of each level.
    static constexpr const char* LevelStars = "LevelStars";
    // The player's inventory.
    static constexpr const char* ZenkStorePlayerData = "ZenkStorePlayerData";
    // Milestone counters of the ads and the highest level started, for attribution.
    static constexpr const char* ClickInterstitial = "tw_click_inter";
    static constexpr const char* WatchInterstitial = "tw_watch_inter";
    static constexpr const char* ClickRewarded = "tw_click_rewarded";
    static constexpr const char* WatchRewarded = "tw_watch_rewarded";
    static constexpr const char* LastLevel = "tw_last_level";
    // The analytics client's install bookkeeping.
    static constexpr const char* InstallLogged = "INSTALL_LOGGED";
    static constexpr const char* InstallTimestamp = "tw_install_timestamp";
    static constexpr const char* LastCohort = "tw_last_cohort";

    // The number an A/B test drew for this installation: one key per test.
    static std::string abTestRandom(std::string_view testName) { return "abr_" + std::string(testName); }
};

} // namespace sb
