/*
 * Exercises the simulated ad library AdMediation directly, along with the parser for its profiles
 * and the journal it writes. A profile sets delays, fill, display failures and reward timing;
 * after initializeSdk, loads and shows are answered by notifications in later frames. Recorder
 * turns those into short text lines, and tests compare the lines with an expected list, so both
 * content and order are checked. Time is moved by hand with runFrames and runSeconds, usually
 * stopping just before and just after a delay ends. The profile has to be in place before
 * initialisation, and initialisation must be answered before a load can succeed.
 */
#include "AdsTestSupport.h"

#include "platform/scene/GameObject.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace sb;
using namespace sb::test;
using Lib = AdMediation;

namespace {

// Records every notification of the library as one line, in delivery order.
struct Recorder {
    std::vector<std::string> seen;
    // The handlers keep this object's address and are not removed again, so a Recorder must stay
    // where it was built for as long as the library can notify it.
    explicit Recorder(Lib& lib) {
        lib.OnSdkInitialized.add([this](const Lib::SdkConfiguration& c) {
            // The consent flag becomes part of the text, so one comparison checks both the
            // initialisation and the flag.
            seen.push_back(c.consentDialogApplies ? "init+consent" : "init");
        });
        auto plain = [this](const char* name) {
            // The inner lambda copies the name pointer and outlives this constructor, so names
            // must be string literals.
            return [this, name](const std::string&, const Lib::AdInfo&) { seen.push_back(name); };
        };
        auto failed = [this](const char* name) {
            return [this, name](const std::string&, const Lib::ErrorInfo& e) {
                // Gives lines such as "i.loadFailed -1001", which lets a test check the error code
                // together with the order.
                seen.push_back(std::string(name) + " " + std::to_string(e.code));
            };
        };
        auto displayFailed = [this](const char* name) {
            return [this, name](const std::string&, const Lib::ErrorInfo& e, const Lib::AdInfo&) {
                seen.push_back(std::string(name) + " " + std::to_string(e.code));
            };
        };
        lib.OnInterstitialLoaded.add(plain("i.loaded"));
        lib.OnInterstitialLoadFailed.add(failed("i.loadFailed"));
        lib.OnInterstitialDisplayFailed.add(displayFailed("i.displayFailed"));
        lib.OnInterstitialDisplayed.add(plain("i.displayed"));
        lib.OnInterstitialClicked.add(plain("i.clicked"));
        lib.OnInterstitialHidden.add(plain("i.hidden"));
        lib.OnRewardedAdLoaded.add(plain("r.loaded"));
        lib.OnRewardedAdLoadFailed.add(failed("r.loadFailed"));
        lib.OnRewardedAdDisplayFailed.add(displayFailed("r.displayFailed"));
        lib.OnRewardedAdDisplayed.add(plain("r.displayed"));
        lib.OnRewardedAdClicked.add(plain("r.clicked"));
        lib.OnRewardedAdHidden.add(plain("r.hidden"));
        lib.OnRewardedAdReceivedReward.add(
            [this](const std::string&, const Lib::Reward& r, const Lib::AdInfo&) {
                seen.push_back("r.reward " + std::to_string(r.amount) + " " + r.label);
            });
    }
    // Empties the list while returning it, so the next comparison sees only what arrived since.
    // Tests also call it just to drop the lines of their preparation.
    std::vector<std::string> take() { return std::exchange(seen, {}); }
};

using Seen = std::vector<std::string>;

class MediationTest : public ::testing::Test {
protected:
    // An ASSERT in a helper leaves only the helper, so after a refused profile the test body still
    // goes on, already marked as failed. The last log line is printed because it holds the reason
    // for the refusal.
    void start(std::string_view profile) {
        ASSERT_TRUE(lib.useProfile(profile)) << engine.log().recent().back().message;
        lib.setSdkKey("key-never-written");
        lib.initializeSdk();
        // One frame is enough for the init answer under the profiles used here. A profile with a
        // longer init delay has to be started by hand.
        engine.runFrames(1);
    }
    // The order of these members matters: the library is taken from the engine and the recorder
    // subscribes to the library, so each needs the one above it to exist.
    Engine engine{Engine::Options{fixtureContent(), ""}};
    Lib& lib = Lib::of(engine);
    Recorder rec{lib};
};

TEST(AdProfile, PresetsJsonAndOverrides) {
    std::string error;
    for (std::string_view name : adProfilePresetNames()) {
        auto p = parseAdSimulationProfile(name, error);
        ASSERT_TRUE(p) << name << ": " << error;
        EXPECT_EQ(p->name, name);
    }
    // Text that starts as a JSON object may name a preset as its base, and the other fields then
    // replace single values of it.
    auto p = parseAdSimulationProfile(R"({"preset":"nofill","watchSeconds":1.5,"reward":"after-close",
        "fillSequence":[true,false],"seed":9,"noFillErrorCode":-1001})",
                                      error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->fillChance, 0.f); // kept from the preset
    EXPECT_EQ(p->watchSeconds, 1.5f);
    EXPECT_EQ(p->reward, RewardTiming::AfterClose);
    EXPECT_EQ(p->fillSequence, (std::vector<bool>{true, false}));
    EXPECT_EQ(p->seed, 9u);
    EXPECT_EQ(p->noFillErrorCode, -1001);
    // Blank text is not an error but selects the "fill" preset.
    EXPECT_EQ(parseAdSimulationProfile("  ", error)->name, "fill");
}

TEST(AdProfile, BadInputIsRefusedWithAReason) {
    // Each reason is only part of the full message. Text without a brace is taken as a preset
    // name, so "fil" gives an unknown profile, while a misspelt field such as "fils" is refused
    // instead of being silently ignored.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"fil", "unknown ad profile 'fil'"},
        {"{\"fill\": 1.5}", "\"fill\" must be a number from 0 to 1"},
        {"{\"watchSeconds\": -1}", "\"watchSeconds\" must be 0 to 3600 seconds"},
        {"{\"reward\": \"sometimes\"}", "\"reward\" must be"},
        {"{\"fillSequence\": [1, 0]}", "must be a list of true/false"},
        {"{\"fils\": 1}", "unknown field \"fils\""},
        {"{\"preset\": \"nope\"}", "\"preset\" must be one of"},
        {"{\"fill\": ", "not a valid JSON object"},
    };
    for (const auto& [text, reason] : cases) {
        // New for each case, so that a message left from the case before cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(parseAdSimulationProfile(text, error)) << text;
        EXPECT_NE(error.find(reason), std::string::npos) << text << " -> " << error;
    }
}

TEST_F(MediationTest, BadProfileIsLoggedAndTheOldOneStays) {
    ASSERT_TRUE(lib.useProfile("nofill"));
    // A refused profile must not be applied in part: the earlier one stays in force as a whole.
    EXPECT_FALSE(lib.useProfile("{\"fill\": 2}"));
    EXPECT_EQ(lib.profile().name, "nofill");
    EXPECT_TRUE(engine.log().contains("ADS: ad profile: \"fill\" must be"));
}

TEST_F(MediationTest, AnswersComeInALaterFrameOnRealTimeEvenWhenGameTimeStands) {
    ASSERT_TRUE(lib.useProfile(testProfile(R"("initLatency":0.5,"loadLatency":0.5)")));
    lib.initializeSdk();
    // Nothing is delivered inside the call itself, so callers may rely on initializeSdk returning
    // before any handler runs.
    EXPECT_EQ(rec.take(), Seen{});
    // With game time stopped, answers can arrive only if the delays run on real time. The manager
    // depends on this, as it freezes the game during a rewarded ad.
    engine.time().timeScale = 0.f;
    // Stops at 0.45 s, short of the 0.5 s delay; the next step reaches 0.55 s.
    runSeconds(engine, 0.45);
    EXPECT_EQ(rec.take(), Seen{});
    runSeconds(engine, 0.1);
    EXPECT_EQ(rec.take(), Seen{"init"});
    EXPECT_TRUE(lib.isInitialized());

    lib.loadInterstitial("u");
    lib.loadInterstitial("u"); // one load in flight per unit
    EXPECT_FALSE(lib.isInterstitialReady("u"));
    runSeconds(engine, 0.55);
    // A single line for two load calls: the second was dropped, not queued.
    EXPECT_EQ(rec.take(), Seen{"i.loaded"});
    EXPECT_TRUE(lib.isInterstitialReady("u"));
    EXPECT_FALSE(lib.isRewardedAdReady("u")); // units are per format
}

TEST_F(MediationTest, ZeroLatencyStillWaitsForTheNextFrame) {
    ASSERT_TRUE(lib.useProfile("instant"));
    lib.initializeSdk();
    engine.runFrames(1);
    lib.loadRewardedAd("r");
    // The load was requested after the frame that delivered "init", and even with no delay it is
    // not answered within the call.
    EXPECT_EQ(rec.take(), Seen{"init"});
    engine.runFrames(1);
    EXPECT_EQ(rec.take(), Seen{"r.loaded"});
}

TEST_F(MediationTest, LoadsBeforeInitialisationOrWithoutUnitFail) {
    // initializeSdk is left out on purpose, so both loads reach a library that is not ready.
    ASSERT_TRUE(lib.useProfile(testProfile()));
    lib.loadInterstitial("u");
    lib.loadRewardedAd("");
    engine.runFrames(1);
    // Refused loads are reported through the same notifications, one frame later and in call
    // order. The second names the missing unit although the library is not initialised either, so
    // the unit is checked first.
    EXPECT_EQ(rec.take(), (Seen{"i.loadFailed " + std::to_string(Lib::kErrorNotInitialized),
                                "r.loadFailed " + std::to_string(Lib::kErrorInvalidAdUnit)}));
}

TEST_F(MediationTest, FillSequenceThenChance) {
    // The three entries decide the first three loads. The fourth falls back to the fill chance of
    // 1 and loads.
    start(testProfile(R"("fill":1,"fillSequence":[false,true,false],"noFillErrorCode":-1001)"));
    rec.take();
    for (int i = 0; i < 4; ++i) {
        // Different units are needed, because a second load of a unit with one in flight would be
        // dropped.
        lib.loadInterstitial("u" + std::to_string(i));
    }
    runSeconds(engine, 0.2);
    EXPECT_EQ(rec.take(), (Seen{"i.loadFailed -1001", "i.loaded", "i.loadFailed -1001", "i.loaded"}));
}

TEST_F(MediationTest, SameSeedSameOutcomes) {
    // Builds a whole engine for each run, so the seed is the only thing that differs between runs.
    auto outcomes = [](std::uint64_t engineSeed) {
        Engine e(Engine::Options{fixtureContent(), "", engineSeed});
        Lib& l = Lib::of(e);
        Recorder r(l);
        EXPECT_TRUE(l.useProfile(testProfile(R"("fill":0.5)")));
        l.initializeSdk();
        e.runFrames(1);
        for (int i = 0; i < 24; ++i)
            l.loadRewardedAd("u" + std::to_string(i));
        runSeconds(e, 0.2);
        return r.take();
    };
    const Seen a = outcomes(5);
    EXPECT_EQ(a, outcomes(5));
    EXPECT_NE(a, outcomes(6));
    // Rules out a run where all 24 loads end the same way, which would make the comparison of
    // seeds mean little.
    EXPECT_NE(std::count(a.begin(), a.end(), "r.loaded"), 0);
    EXPECT_NE(std::count(a.begin(), a.end(), "r.loaded"), 24);
}

TEST_F(MediationTest, RewardTimingRelativeToTheClose) {
    struct Case {
        const char* reward;
        Seen expected;
    };
    const Case cases[] = {
        {"before-close", {"r.displayed", "r.reward 1 coins", "r.hidden"}},
        {"after-close", {"r.displayed", "r.hidden", "r.reward 1 coins"}},
        {"never", {"r.displayed", "r.hidden"}},
    };
    for (const Case& c : cases) {
        Engine e(Engine::Options{fixtureContent(), ""});
        Lib& l = Lib::of(e);
        Recorder r(l);
        ASSERT_TRUE(
            l.useProfile(testProfile(std::string(R"("rewardDelay":0.5,"reward":")") + c.reward + "\"")));
        l.initializeSdk();
        e.runFrames(1);
        l.loadRewardedAd("r");
        runSeconds(e, 0.2);
        // Drops the init and load lines, so only what follows the show is compared.
        r.take();
        l.showRewardedAd("r");
        EXPECT_FALSE(l.isRewardedAdReady("r")) << "showing uses the ad up";
        ASSERT_NE(l.shownAd(), nullptr);
        // The ad runs for about 2 s, so at 1.9 s neither reward nor close may have come in any of
        // the cases.
        runSeconds(e, 1.9);
        EXPECT_EQ(r.take(), Seen{"r.displayed"}) << c.reward;
        // Now at 2.6 s, past the close at about 2.0 s and the delayed reward at about 2.5 s.
        runSeconds(e, 0.7);
        EXPECT_EQ(l.shownAd(), nullptr);
        auto seen = r.take();
        // The display line was already taken by the check above; it is put back so that the whole
        // sequence can be compared with the table.
        seen.insert(seen.begin(), "r.displayed");
        EXPECT_EQ(seen, c.expected) << c.reward;
    }
}

TEST_F(MediationTest, ShowFailuresKeepOrUseUpTheAd) {
    start(testProfile(R"("displayFailureSequence":[true],"displayErrorCode":-23)"));
    lib.loadInterstitial("i");
    lib.loadRewardedAd("r");
    runSeconds(engine, 0.2);
    rec.take();

    // Refused because nothing is loaded, and this does not use up the entry in the failure
    // sequence: the interstitial shown next still gets its failure.
    lib.showRewardedAd("nothing-loaded");
    lib.showInterstitial("i"); // the profile's display failure: the ad is gone
    engine.runFrames(1);
    EXPECT_EQ(rec.take(),
              (Seen{"r.displayFailed " + std::to_string(Lib::kErrorNotReady), "i.displayFailed -23"}));
    EXPECT_FALSE(lib.isInterstitialReady("i"));

    // The failure sequence is used up by now, so this one displays and keeps the screen while the
    // interstitial is loaded again behind it.
    lib.showRewardedAd("r");
    lib.loadInterstitial("i");
    runSeconds(engine, 0.2);
    rec.take();
    lib.showInterstitial("i"); // another ad is up: refused, and the ad stays for later
    engine.runFrames(1);
    // The code tells the two refusals apart: here an ad was ready, but another one was in the way.
    EXPECT_EQ(rec.take(), (Seen{"i.displayFailed " + std::to_string(Lib::kErrorAlreadyShowing)}));
    EXPECT_TRUE(lib.isInterstitialReady("i"));
}

TEST_F(MediationTest, ClosingEarlyEndsTheAdWithoutReward) {
    start(testProfile(R"("click":1)"));
    lib.loadRewardedAd("r");
    runSeconds(engine, 0.2);
    rec.take();
    lib.showRewardedAd("r");
    runSeconds(engine, 0.5);
    // At 0.5 s the watch is not over, so the reward is lost. The click the profile asks for is
    // missing from the expected list too, so it was still to come.
    lib.closeShownAd();
    lib.closeShownAd();
    // Runs well past the normal end of the ad, to show that the reward and close planned for it no
    // longer happen and that the second close call added nothing.
    runSeconds(engine, 3);
    EXPECT_EQ(rec.take(), (Seen{"r.displayed", "r.hidden"}));
}

// In a window the player closes the ad: once the watch is over the close earns the reward, once,
// at the profile's moment; before it the reward is forfeit.
TEST(MediationClose, ClosingAfterTheWatchEarnsTheRewardOnce) {
    // closeAfter is in seconds from the show. The watch lasts about 2 s, so 3.0 is a close after
    // it and 0.5 a close before it.
    struct Case {
        const char* reward;
        double closeAfter;
        Seen expected;
    };
    const Case cases[] = {
        {"before-close", 3.0, {"r.displayed", "r.reward 1 coins", "r.hidden"}},
        {"after-close", 3.0, {"r.displayed", "r.hidden", "r.reward 1 coins"}},
        {"never", 3.0, {"r.displayed", "r.hidden"}},
        {"before-close", 0.5, {"r.displayed", "r.hidden"}},
        {"after-close", 0.5, {"r.displayed", "r.hidden"}},
    };
    for (const Case& c : cases) {
        Engine e(Engine::Options{fixtureContent(), ""});
        Lib& l = Lib::of(e);
        Recorder r(l);
        // Without this the ad would close itself at the end of the watch, and closeShownAd would
        // come too late to decide anything.
        l.setAutoClose(false);
        ASSERT_TRUE(
            l.useProfile(testProfile(std::string(R"("rewardDelay":0.5,"reward":")") + c.reward + "\"")));
        l.initializeSdk();
        e.runFrames(1);
        l.loadRewardedAd("r");
        runSeconds(e, 0.2);
        r.take();
        l.showRewardedAd("r");
        runSeconds(e, c.closeAfter);
        ASSERT_NE(l.shownAd(), nullptr) << "a window's ad waits for its close button";
        l.closeShownAd();
        // A second press of the close button must not earn a second reward or report another
        // close.
        l.closeShownAd();
        // Leaves room for the reward that comes 0.5 s after the close.
        runSeconds(e, 2.0);
        EXPECT_EQ(l.shownAd(), nullptr);
        EXPECT_EQ(r.take(), c.expected) << c.reward << " closed after " << c.closeAfter << " s";
    }
}

// Hears the application notifications that every component of the game hears.
struct FocusProbe : Component {
    // Has to be set right after the component is added, since both handlers use it without a
    // check.
    Seen* heard = nullptr;
    void onApplicationFocus(bool focused) override { heard->push_back(focused ? "focus" : "blur"); }
    void onApplicationPause(bool paused) override { heard->push_back(paused ? "pause" : "resume"); }
};

// As on a phone, a full-screen ad on screen has the focus and the game is paused under it: no
// game time passes, touches go to the ad; both come back when it closes. An ad that fails to
// display never takes the screen.
TEST_F(MediationTest, AShownAdTakesTheFocusFromTheGameUntilItCloses) {
    // One entry for each show in this test: the two rewarded ads display and the interstitial at
    // the end fails.
    start(testProfile(R"("displayFailureSequence":[false,false,true])"));
    Seen heard;
    engine.world().createObject("Probe").addComponent<FocusProbe>().heard = &heard;
    for (const bool closedByHand : {false, true}) {
        SCOPED_TRACE(closedByHand ? "closed by hand" : "closed by itself");
        lib.loadRewardedAd("r");
        runSeconds(engine, 0.2);
        lib.showRewardedAd("r");
        // Checked before any frame has run, so the game loses focus and is paused inside the show
        // call. On return the order is reversed: first resume, then focus.
        EXPECT_EQ(heard, (Seen{"blur", "pause"}));
        EXPECT_TRUE(engine.covered());
        const double gameTime = engine.time().time;
        // A finger goes down while the ad covers the game. It must not be counted as a pointer of
        // the game afterwards.
        engine.input().push({PointerPhase::Down, 0, {10.f, 10.f}});
        runSeconds(engine, 1.0);
        // Compared exactly, without a tolerance, because not even a single frame of game time may
        // pass under the ad.
        EXPECT_EQ(engine.time().time, gameTime);
        EXPECT_EQ(engine.input().pointerCount(), 0);
        if (closedByHand) lib.closeShownAd();
        // Reaches 2.5 s after the show, enough for the ad that closes itself at about 2.0 s as
        // well as the one closed by hand at 1.0 s.
        runSeconds(engine, 1.5);
        EXPECT_EQ(lib.shownAd(), nullptr);
        EXPECT_EQ(heard, (Seen{"blur", "pause", "resume", "focus"}));
        EXPECT_FALSE(engine.covered());
        EXPECT_GT(engine.time().time, gameTime);
        heard.clear();
    }
    lib.loadInterstitial("i");
    runSeconds(engine, 0.2);
    lib.showInterstitial("i");
    runSeconds(engine, 0.5);
    EXPECT_EQ(rec.take().back(), "i.displayFailed -4205");
    // A show that fails sends neither blur nor pause, so the game does not have to recover from
    // it.
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(engine.covered());
}

TEST_F(MediationTest, HiddenAfterDisplayFailureWhenTheProfileSaysSo) {
    start(testProfile(R"("displayFailure":1,"hiddenAfterDisplayFailure":true)"));
    lib.loadRewardedAd("r");
    runSeconds(engine, 0.2);
    rec.take();
    lib.showRewardedAd("r");
    engine.runFrames(1);
    // Both lines come in the same frame, failure first. Code that listens to the library can thus
    // get a hidden notification for an ad that was never displayed.
    EXPECT_EQ(rec.take(), (Seen{"r.displayFailed -4205", "r.hidden"}));
}

TEST_F(MediationTest, ConsentAndBannerAndDebugger) {
    start(testProfile(R"("consentRequired":true)"));
    EXPECT_EQ(rec.take(), Seen{"init+consent"});
    // An empty value means the player has not been asked yet, which is different from a refusal
    // stored as false.
    EXPECT_EQ(lib.hasUserConsent(), std::nullopt);
    lib.setHasUserConsent(false);
    EXPECT_EQ(lib.hasUserConsent(), std::optional<bool>(false));

    // Showing a banner that was not created is logged and does not throw. Creating it does not
    // show it either, so both calls are needed, in that order.
    lib.showBanner("b");
    EXPECT_TRUE(engine.log().contains("ADS: banner shown before it was created"));
    lib.createBanner("b", Lib::BannerPosition::BottomCenter);
    lib.setBannerBackgroundColor("b", Color::rgb(0x112233));
    EXPECT_FALSE(lib.isBannerVisible("b"));
    lib.showBanner("b");
    EXPECT_TRUE(lib.isBannerVisible("b"));
    lib.hideBanner("b");
    EXPECT_FALSE(lib.isBannerVisible("b"));

    lib.showMediationDebugger();
    EXPECT_TRUE(lib.isMediationDebuggerShown());
    // The summary line reflects the current state: "refused" comes from the false given above.
    EXPECT_TRUE(
        engine.log().contains("ADS: mediation debugger: profile 'test', initialised, consent refused"));
}

TEST_F(MediationTest, ThrowingHandlerIsLoggedAndTheRestIsDelivered) {
    start(testProfile());
    // Added after the recorder's own handler. The expected list shows that its exception stops
    // neither the recording of this ad nor the delivery of the interstitial's answer.
    lib.OnRewardedAdLoaded.add(
        [](const std::string&, const Lib::AdInfo&) { throw std::runtime_error("boom"); });
    lib.loadRewardedAd("r");
    lib.loadInterstitial("i");
    runSeconds(engine, 0.2);
    EXPECT_TRUE(engine.log().contains("ADS: exception in a notification handler: boom"));
    EXPECT_EQ(rec.take(), (Seen{"init", "r.loaded", "i.loaded"}));
}

TEST(AdJournalFile, LinesInTheDataFolderWithUnitsMasked) {
    TempDir dir;
    {
        // The engine lives in an inner block so that it is destroyed, and its journal finished,
        // before the file is read.
        Engine e(Engine::Options{fixtureContent(), dir.path()});
        Lib& l = Lib::of(e);
        ASSERT_TRUE(l.useProfile(testProfile()));
        l.setSdkKey("key-never-written");
        l.initializeSdk();
        e.runFrames(1);
        l.loadRewardedAd("secret-unit-123");
        runSeconds(e, 0.2);
        l.showRewardedAd("secret-unit-123");
        runSeconds(e, 2.5);
    }
    std::ifstream in(dir.path() / AdJournal::kFileName);
    ASSERT_TRUE(in);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.find("secret-unit"), std::string::npos) << line;
        EXPECT_EQ(line.find("key-never-written"), std::string::npos) << line;
        // Every line must be a complete JSON value by itself; a broken one makes parse throw and
        // fails the test.
        lines.push_back(nlohmann::json::parse(line));
    }
    const std::string masked = maskAdUnit("secret-unit-123");
    // Units that differ in one character still get different masks, so ads can be told apart in
    // the journal without showing their units.
    EXPECT_NE(masked, maskAdUnit("secret-unit-124"));
    // Call or event and unit have to match on the same line. The empty default lets lines without
    // one of the fields fail to match instead of throwing.
    auto has = [&](std::string_view key, std::string_view value) {
        return std::any_of(lines.begin(), lines.end(), [&](const nlohmann::json& j) {
            return j.value(std::string(key), "") == value && j.value("unit", "") == masked;
        });
    };
    EXPECT_TRUE(has("call", "loadRewardedAd"));
    EXPECT_TRUE(has("call", "showRewardedAd"));
    EXPECT_TRUE(has("event", "OnRewardedAdReceivedReward"));
    EXPECT_TRUE(has("event", "OnRewardedAdHidden"));
}

TEST(AdJournalFile, NoDataFolderNoFile) {
    Engine e(Engine::Options{fixtureContent(), ""});
    Lib& l = Lib::of(e);
    l.initializeSdk();
    EXPECT_TRUE(l.journal().filePath().empty());
    // The journal keeps its lines in memory as well, so counting calls works without a file. The
    // manager's tests depend on this.
    EXPECT_EQ(l.journal().count("\"call\":\"initializeSdk\""), 1u);
}

} // namespace
