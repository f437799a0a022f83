/*
 * Checks which application log lines reach the analytics client as "log" events. A test starts the
 * client, writes lines through the engine's log, moves time on by running frames, then reads the
 * client's event log or its token count. Forwarding draws on a token bucket: 50 at the start, 0.3
 * more a second, one per forwarded line. Builder settings have to be changed before start(), which
 * builds the client.
 */
#include "analytics/Analytics.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sb;

namespace {

// Keeps the "log" events out of all recorded ones, oldest first. The ordered JSON type preserves
// key order, which the first test compares; plain json would sort the keys.
std::vector<nlohmann::ordered_json> logEvents() {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& text : Analytics::EventLogSnapshot()) {
        auto j = nlohmann::ordered_json::parse(text);
        if (j["type"] == "log") out.push_back(std::move(j));
    }
    return out;
}

constexpr const char* kNotice = "TW_ANALYTICS: You are logging too much. Last Debug messages for 10 seconds "
                                "won't be logged to Analytics.";

class LogForwarding : public ::testing::Test {
protected:
    LogForwarding() : engine(Engine::Options{}) { Analytics::SetEndpointBaseUrl(""); }
    void start() { Analytics::Builder().Build(); }
    // Converts seconds to frames at 60 a second; adding 0.5 before the cast rounds to the nearest
    // frame, so 11 s is 660 frames.
    void seconds(double s) { engine.runFrames(static_cast<int>(s * 60.0 + 0.5)); }
    Engine engine;
};

TEST_F(LogForwarding, EveryKindBecomesALogEventWithItsNameAndStackText) {
    start();
    engine.log().error("e");
    engine.log().assertion("a");
    engine.log().warning("w");
    engine.log().info("i");
    engine.log().exception("x", "at Knife.cut()\nat Frame.run()");
    const auto events = logEvents();
    ASSERT_EQ(events.size(), 5u);
    const char* kinds[] = {"Error", "Assert", "Warning", "Log", "Exception"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(events[i]["log_type"], kinds[i]);
    const auto& last = events.back();
    std::vector<std::string> tail;
    // Collects the keys in written order to show that the three log fields close the event, after
    // whatever comes before them.
    for (auto it = last.begin(); it != last.end(); ++it)
        tail.push_back(it.key());
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
              (std::vector<std::string>{"log_message", "log_stack", "log_type"}));
    EXPECT_EQ(last["log_message"], "x");
    EXPECT_EQ(last["log_stack"], "at Knife.cut()\nat Frame.run()");
    EXPECT_EQ(events[0]["log_stack"], ""); // the platform had none: nothing made up
}

TEST_F(LogForwarding, ABurstAtStartForwardsFiftyAndTheNoticeWaitsForTenSecondsThenComesOncePerTen) {
    start();
    for (int i = 0; i < 60; ++i)
        engine.log().info("burst " + std::to_string(i));
    auto events = logEvents();
    ASSERT_EQ(events.size(), 50u);
    EXPECT_EQ(events.front()["log_message"], "burst 0");
    EXPECT_EQ(events.back()["log_message"], "burst 49");
    // The notice time starts at 0: drops in the first ten seconds of real time go unannounced.
    EXPECT_EQ(engine.log().count(kNotice), 0u);

    seconds(11); // 3.3 tokens came back
    for (int i = 0; i < 5; ++i)
        engine.log().info("later " + std::to_string(i));
    // Of the 3.3 tokens, three pay for three of the five lines: 50 + 3 = 53. The first drop raises
    // the notice, the second adds none.
    EXPECT_EQ(logEvents().size(), 53u);
    EXPECT_EQ(engine.log().count(kNotice), 1u);

    seconds(5); // a drop 5 s after the notice stays quiet
    for (int i = 0; i < 3; ++i)
        engine.log().info("again " + std::to_string(i));
    // 0.3 left over plus 5 × 0.3 makes 1.8 tokens, so one line passes and two are dropped.
    EXPECT_EQ(logEvents().size(), 54u);
    EXPECT_EQ(engine.log().count(kNotice), 1u);

    seconds(6); // more than 10 s after the notice
    for (int i = 0; i < 4; ++i)
        engine.log().info("much later " + std::to_string(i));
    // 0.8 + 1.8 gives 2.6 tokens: two of the four lines pass and the other two are dropped, 11 s
    // after the first notice.
    EXPECT_EQ(engine.log().count(kNotice), 2u);
    for (const auto& e : logEvents())
        EXPECT_EQ(std::string(e["log_message"]).find("TW_ANALYTICS"), std::string::npos);
}

TEST_F(LogForwarding, AnEmptyBucketForwardsOneLineAboutEveryThreeAndAThirdSeconds) {
    start();
    for (int i = 0; i < 50; ++i)
        engine.log().info("drain");
    std::vector<int> forwardedAt;
    std::size_t seen = Analytics::EventLogSnapshot().size();
    for (int frame = 1; frame <= 2100; ++frame) {
        engine.runFrames(1);
        engine.log().info("tick");
        const auto log = Analytics::EventLogSnapshot();
        // The size test keeps an old "tick" at the end of the log from counting again on later
        // frames.
        if (log.size() > seen && log.back().find(R"("log_message":"tick")") != std::string::npos)
            forwardedAt.push_back(frame);
        seen = log.size();
    }
    // 2100 frames are 35 s, which earn 10.5 tokens: ten whole lines. One token takes 1 / 0.3 s, or
    // 200 frames; the bounds below allow a frame of rounding either way.
    ASSERT_EQ(forwardedAt.size(), 10u);
    for (std::size_t i = 1; i < forwardedAt.size(); ++i) {
        const int gap = forwardedAt[i] - forwardedAt[i - 1];
        EXPECT_GE(gap, 199);
        EXPECT_LE(gap, 201);
    }
}

TEST_F(LogForwarding, UnusedTokensKeepAccumulatingBeyondFifty) {
    start();
    seconds(600); // ten quiet minutes: 50 + 180
    EXPECT_NEAR(Analytics::DebugLogTokens(), 230.f, 0.5f);
}

TEST_F(LogForwarding, TheClientsOwnLinesAreNeitherForwardedNorCounted) {
    start();
    Analytics::GetGroupForABTest("missing"); // an error diagnostic of the client
    for (int i = 0; i < 10; ++i)
        engine.log().info("TW_ANALYTICS: own line");
    engine.log().info("player said TW_ANALYTICS: inside"); // only the start counts
    EXPECT_TRUE(engine.log().contains("TW_ANALYTICS: AB Test not found: missing"));
    const auto events = logEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["log_message"], "player said TW_ANALYTICS: inside");
    // No frame has run, so nothing was refilled: 50 less the one forwarded line.
    EXPECT_FLOAT_EQ(Analytics::DebugLogTokens(), 49.f);
}

TEST_F(LogForwarding, SwitchedOffNothingIsForwarded) {
    // Has to come before start(), since Build() runs there.
    Analytics::Builder().settings.EnableAppLogHandling = false;
    start();
    engine.log().error("an error");
    seconds(1);
    engine.log().warning("a warning");
    EXPECT_TRUE(logEvents().empty());
    EXPECT_FALSE(Analytics::EventLogSnapshot().empty()); // the client itself runs
}

} // namespace
