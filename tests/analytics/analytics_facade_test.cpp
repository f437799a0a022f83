/*
 * Logs events through the static Analytics interface while an Engine is alive and checks the JSON
 * text, the settings and the engine log that result. A test usually stores its random numbers
 * under "abr_" keys, builds the configuration, logs, and reads the newest event back with
 * lastEvent(). The numbers must be stored before a group is first asked for, or a random one would
 * be drawn. Key order is part of what is checked, hence the ordered JSON type throughout.
 */
#include "analytics/Analytics.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using namespace sb;

namespace {

// Parses the newest entry of the event log. With an empty log the test is marked as failed and a
// null value is returned, so back() is never called on nothing.
nlohmann::ordered_json lastEvent() {
    auto log = Analytics::EventLogSnapshot();
    EXPECT_FALSE(log.empty());
    return log.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json::parse(log.back());
}

std::vector<std::string> keys(const nlohmann::ordered_json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out.push_back(it.key());
    return out;
}

class AnalyticsFacade : public ::testing::Test {
protected:
    AnalyticsFacade() : engine(Engine::Options{}) {}
    Engine engine;
};

TEST_F(AnalyticsFacade, EventKeysComeInSourceOrderAndLaterSourcesReplaceInPlace) {
    auto tests = std::make_shared<std::vector<ABTest>>();
    tests->emplace_back(1.f, "color", 2);
    // Fixes the number that the "color" test would otherwise draw, so its group is predictable.
    engine.settings().setFloat("abr_color", 0.3f);
    Analytics::Builder().SetAbTests(tests).Build();
    Analytics::SetUserProperty("level_id", std::string("from property"));
    Analytics::SetUserProperty("idfa", std::string("abc"));
    Analytics::LogLevelSucceeded("7001", 12);

    const auto e = lastEvent();
    // The order is the fixed members, then AB groups, user properties and event parameters.
    // level_id was first set as a user property, so it stays ahead of idfa although the event's
    // own "7001" replaces its value.
    EXPECT_EQ(keys(e),
              (std::vector<std::string>{"type", "time", "sid", "app_id", "version", "os", "os_version",
                                        "udid", "ab_color", "level_id", "idfa", "level_duration"}));
    EXPECT_EQ(e["type"], "level_success");
    EXPECT_EQ(e["level_id"], "7001");
    EXPECT_EQ(e["level_duration"], 12);
    EXPECT_EQ(e["os"], "android");
    EXPECT_EQ(e["os_version"], 34);
    EXPECT_EQ(e["ab_color"], 1); // 0.3 / 1 * 2 rounded up
    EXPECT_TRUE(e["time"].is_number_integer());

    Analytics::LogEvent("again");
    // The session id is shared by events that follow each other.
    EXPECT_EQ(lastEvent()["sid"], e["sid"]);
}

// The members that stay the same between events are kept as text: every change must show in the
// next event, and a repeated key must still replace in its first position.
TEST_F(AnalyticsFacade, KeptMembersFollowEveryChange) {
    auto tests = std::make_shared<std::vector<ABTest>>();
    tests->emplace_back(1.f, "color", 2);
    engine.settings().setFloat("abr_color", 0.3f);
    // Stored ahead for the test that is swapped in later: 0.9 / 1 * 3 = 2.7, rounded up to group
    // 3.
    engine.settings().setFloat("abr_speed", 0.9f);
    Analytics::Builder().SetAbTests(tests).Build();
    Analytics::LogEvent("first");
    EXPECT_EQ(lastEvent()["ab_color"], 1);

    Analytics::SetUserProperty("idfa", std::string("abc"));
    Analytics::LogEvent("second");
    EXPECT_EQ(lastEvent()["idfa"], "abc");
    Analytics::SetUserProperty("idfa", std::string("def"));
    Analytics::LogEvent("third");
    EXPECT_EQ(lastEvent()["idfa"], "def");

    // Tests replaced through the builder: new keys and groups.
    (*tests)[0] = ABTest(1.f, "speed", 3);
    // No new Build() is needed: the facade shares the vector, so the swapped element must show in
    // the very next event.
    Analytics::LogEvent("fourth");
    auto e = lastEvent();
    EXPECT_FALSE(e.contains("ab_color"));
    EXPECT_EQ(e["ab_speed"], 3);

    // Keys that are repaired into the same text are one key too.
    Analytics::SetUserProperty(std::string("k\xFF"), 1);
    ValueMap broken;
    broken.set(std::string("k\xFE"), 2);
    broken.set(std::string("k\xFD"), 3);
    Analytics::LogEvent("fifth", broken);
    // The raw text is searched because parsing would merge repeated keys and hide a duplicate. The
    // value check that follows also proves that the key is there at all.
    const std::string text = Analytics::EventLogSnapshot().back();
    const std::string repaired = "\"k\xEF\xBF\xBD\":";
    EXPECT_EQ(text.find(repaired), text.rfind(repaired)) << text;
    // All three invalid bytes are repaired to the same replacement character, and the value set
    // last wins.
    EXPECT_EQ(lastEvent()["k\xEF\xBF\xBD"], 3);

    // A user property and a parameter that repeat earlier keys take their first positions.
    Analytics::SetUserProperty("sid", std::string("mine"));
    ValueMap p;
    p.set("idfa", std::string("param"));
    p.set("extra", 1);
    Analytics::LogEvent("sixth", p);
    e = lastEvent();
    // Only "extra" is appended. sid and idfa keep their places with new values, and the repaired
    // key is still present because user properties persist from event to event.
    EXPECT_EQ(keys(e),
              (std::vector<std::string>{"type", "time", "sid", "app_id", "version", "os", "os_version",
                                        "udid", "ab_speed", "idfa", "k\xEF\xBF\xBD", "extra"}));
    EXPECT_EQ(e["sid"], "mine");
    EXPECT_EQ(e["idfa"], "param");
}

// Keys starting with "ab_" belong to the AB tests. In an event only the offending parameter is
// dropped and the rest is logged; as a user property such a key is not stored.
TEST_F(AnalyticsFacade, ReservedKeysAreRefusedAndReported) {
    Analytics::Builder().Build();
    ValueMap p;
    p.set("ab_cheat", 1);
    p.set("fine", true);
    Analytics::LogEvent("custom", p);
    const auto e = lastEvent();
    EXPECT_FALSE(e.contains("ab_cheat"));
    EXPECT_EQ(e["fine"], true);
    EXPECT_TRUE(
        engine.log().contains("TW_ANALYTICS: PROHIBITED ANALYTICS KEY: ab_cheat, RESERVED FOR AB TESTS"));

    Analytics::SetUserProperty("ab_x", 5);
    EXPECT_FALSE(Analytics::UserProperties().contains("ab_x"));
}

TEST_F(AnalyticsFacade, GroupArithmeticAndUnknownTests) {
    auto tests = std::make_shared<std::vector<ABTest>>();
    tests->emplace_back(0.5f, "t3", 2);
    tests->emplace_back(0.5f, "t2", 2);
    tests->emplace_back(0.5f, "t7", 2);
    engine.settings().setFloat("abr_t3", 0.3f);
    engine.settings().setFloat("abr_t2", 0.2f);
    engine.settings().setFloat("abr_t7", 0.7f);
    Analytics::Builder().SetAbTests(tests).Build();
    // The number is divided by the test's share, multiplied by the group count and rounded up: 0.3
    // / 0.5 * 2 = 1.2 gives 2, and 0.2 / 0.5 * 2 = 0.8 gives 1. 0.7 lies above the share of 0.5,
    // so that installation is outside the test and gets 0. An unknown name gives -1.
    EXPECT_EQ(Analytics::GetGroupForABTest("t3"), 2);
    EXPECT_EQ(Analytics::GetGroupForABTest("t2"), 1);
    EXPECT_EQ(Analytics::GetGroupForABTest("t7"), 0);
    EXPECT_EQ(Analytics::GetGroupForABTest("nope"), -1);
    EXPECT_TRUE(engine.log().contains("TW_ANALYTICS: AB Test not found: nope"));
}

TEST_F(AnalyticsFacade, TheRandomNumberIsDrawnOnceAndStored) {
    std::vector<ABTest> first{ABTest(0.5f, "once", 2)};
    const int group = first[0].GroupID();
    // The fallback of -1 lies outside the valid range, so the next check fails if nothing was
    // stored.
    const float stored = engine.settings().getFloat("abr_once", -1.f);
    EXPECT_GE(stored, 0.f);
    EXPECT_LE(stored, 1.f);
    ABTest again(0.5f, "once", 2); // a later run reads it back
    EXPECT_EQ(again.GroupID(), group);
    EXPECT_EQ(engine.settings().getFloat("abr_once", -1.f), stored);
}

TEST(AnalyticsABTests, FreshInstallationsDrawTheirOwnNumbers) {
    // Every engine starts its own generator from the same seed; the draw must not follow it.
    std::set<float> drawn;
    for (int install = 0; install < 4; ++install) {
        Engine fresh(Engine::Options{});
        ABTest test(0.5f, "color", 2);
        // Called for its side effect: asking for the group draws the number and stores it.
        test.GroupID();
        drawn.insert(fresh.settings().getFloat("abr_color", -1.f));
    }
    EXPECT_EQ(drawn.size(), 4u);
}

// Build() is deliberately not called. The event must still be recorded, with the complaint going
// only to the log.
TEST_F(AnalyticsFacade, LoggingBeforeInitRecordsAndComplains) {
    Analytics::LogScreen("menu");
    EXPECT_TRUE(engine.log().contains("TW_ANALYTICS: Please initialise Analytics first"));
    EXPECT_EQ(lastEvent()["screen_name"], "menu");
}

TEST_F(AnalyticsFacade, HighestLevelIsReadFromTheLevelId) {
    Analytics::Builder().Build();
    for (const char* id : {"3001", "abc", "6001", "2001"})
        Analytics::LogLevelStarted(id);
    // 6001 counts as level 6 and remains the highest although 2001 comes later; "abc" holds no
    // number and changes nothing.
    EXPECT_EQ(engine.settings().getInt("tw_last_level", 0), 6);
    EXPECT_EQ(lastEvent()["level_id"], "2001");
}

} // namespace
