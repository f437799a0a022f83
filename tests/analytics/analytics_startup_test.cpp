#include "TestSupport.h"

#include "analytics/Analytics.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

using namespace sb;
using namespace std::chrono_literals;

namespace {

// Parses the log snapshot and keeps the types in log order, so tests can compare whole sequences.
// An event without a string `type` makes the conversion throw, which fails the test.
std::vector<std::string> types() {
    std::vector<std::string> out;
    for (const auto& e : Analytics::EventLogSnapshot())
        out.push_back(nlohmann::json::parse(e)["type"]);
    return out;
}

// GameRun's offset that leaves the offset to the time zone (TZ).
constexpr int kZoneOffset = 1 << 30;

// A time zone for the length of a test.
class ScopedTimeZone {
public:
    // The old value is copied before setenv, because the pointer from getenv may not outlive the
    // change. tzset makes the C library take up the new rule at once.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // An absent TZ and an empty one mean different things to the C library, so a variable that did
    // not exist before is removed, not set to "".
    ~ScopedTimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty when TZ was not set before the test.
    std::optional<std::string> old_;
};

// The text has to be a valid instant, since the parse result is dereferenced without a check.
Clock::TimePoint at(const char* utc) {
    return *Clock::parseInstant(utc).instant;
}

// One run of the game against the same data folder: a fresh engine, Build(), a few frames.
class GameRun {
public:
    // The default offset of 0 makes local days equal UTC days. With kZoneOffset no fixed offset is
    // set and the clock follows TZ, so a ScopedTimeZone has to exist before the run.
    GameRun(const std::filesystem::path& data, Clock::TimePoint now, int offsetMinutes = 0) {
        Engine::Options o;
        o.contentDir = SANDBAG_CONTENT_DIR;
        o.dataDir = data;
        engine = std::make_unique<Engine>(o);
        // The clock is pinned before Build(), because Build() already records install, session and
        // retention events that depend on the current day.
        engine->clock().setFixedNow(now);
        if (offsetMinutes != kZoneOffset) engine->clock().setFixedOffsetMinutes(offsetMinutes);
        Analytics::SetEndpointBaseUrl("");
        Analytics::Builder().Build();
    }
    ~GameRun() {
        // Ends the run as a normal exit would, before the engine is destroyed and before a later
        // run opens the same folder.
        if (engine) engine->quit();
    }
    std::unique_ptr<Engine> engine;
};

// 2026-12-22 10:00 UTC.
const Clock::TimePoint kInstall = Clock::TimePoint(std::chrono::seconds(1766397600));

TEST(AnalyticsStartup, InstallOnceSessionEveryRunRetentionOnLocalCalendarDays) {
    test::TempDir dir;
    {
        GameRun first(dir.path(), kInstall);
        EXPECT_EQ(types(), (std::vector<std::string>{"install", "session_start"}));
        EXPECT_EQ(first.engine->settings().getInt("INSTALL_LOGGED", 0), 1);
        EXPECT_EQ(first.engine->settings().getInt("tw_install_timestamp", -1), 1766397600);
    }
    struct Case {
        std::chrono::hours after;
        std::vector<std::string> expected;
    };
    // Events of the earlier runs are still in the log (nothing was uploaded); look at the tail.
    const Case cases[] = {
        {3h, {"session_start"}},               // same day
        {14h, {"session_start", "retention"}}, // 00:00 next day: day 1, less than 24 h later
        {20h, {"session_start"}},              // day 1 again: reported already
        {38h, {"session_start"}},              // day 2: not a retention day
        {62h, {"session_start", "retention"}}, // day 3
    };
    // Number of events already in the log: install and session_start of the first run. It moves up
    // after each case, so the tail holds just what the latest run added. The install is at 10:00,
    // so 14 h later is 00:00 of day 1, 38 h later is 00:00 of day 2 and 62 h later is 00:00 of day
    // 3.
    std::size_t before = 2;
    for (const auto& c : cases) {
        GameRun run(dir.path(), kInstall + c.after);
        const auto all = types();
        ASSERT_GE(all.size(), before);
        const std::vector<std::string> tail(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(tail, c.expected) << c.after.count() << " h after install";
        before = all.size();
    }
    // A second start at the same moment of day 3. The full log must still hold one retention event
    // for day 1 and one for day 3, so a repeated start on a reported day adds none.
    GameRun last(dir.path(), kInstall + 62h);
    const auto events = Analytics::EventLogSnapshot();
    std::vector<int> days;
    for (const auto& e : events) {
        const auto j = nlohmann::json::parse(e);
        if (j["type"] == "retention") days.push_back(j["retention_day"]);
    }
    EXPECT_EQ(days, (std::vector<int>{1, 3}));
    EXPECT_EQ(last.engine->settings().getInt("tw_last_cohort", 0), 3);
}

// The install time is kept as 32 bits under the same key as ever (a build of today reads a time
// before 2038 as it always did); later times are its unsigned bit pattern, which is also how the
// negative number an earlier build stored after 2038 reads.
TEST(AnalyticsStartup, InstallTimesPast2038AreKeptAndRetentionStillCounts) {
    struct Case {
        const char* install;
        const char* run;
        int day;
    };
    const Case cases[] = {
        {"2026-12-22T10:00:00Z", "2026-12-23T09:00:00Z", 1},
        {"2038-01-19T03:14:07Z", "2038-01-20T00:00:00Z", 1}, // the last second of a signed 32-bit time
        {"2040-03-01T12:00:00Z", "2040-03-04T12:00:00Z", 3},
        {"2099-12-31T23:00:00Z", "2100-01-07T01:00:00Z", 7},
        {"2100-02-28T12:00:00Z", "2100-03-01T12:00:00Z", 1}, // 2100 has no 29 February
    };
    auto seconds = [](const char* utc) {
        return std::chrono::duration_cast<std::chrono::seconds>(at(utc).time_since_epoch()).count();
    };
    auto retentionDays = [] {
        std::vector<int> days;
        for (const auto& e : Analytics::EventLogSnapshot()) {
            const auto j = nlohmann::json::parse(e);
            if (j["type"] == "retention") days.push_back(j["retention_day"]);
        }
        return days;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.install);
        test::TempDir dir;
        {
            GameRun install(dir.path(), at(c.install));
            const int stored = install.engine->settings().getInt("tw_install_timestamp", -1);
            EXPECT_EQ(static_cast<std::uint32_t>(stored), seconds(c.install));
        }
        GameRun later(dir.path(), at(c.run));
        EXPECT_EQ(retentionDays(), (std::vector<int>{c.day}));
        // The later run did not stamp the install again.
        EXPECT_EQ(static_cast<std::uint32_t>(later.engine->settings().getInt("tw_install_timestamp", -1)),
                  seconds(c.install));
    }
    // What an earlier build stored for an install on 2040-05-01 10:00 UTC.
    test::TempDir dir;
    {
        GameRun earlier(dir.path(), at("2040-05-01T10:00:00Z"));
        earlier.engine->settings().setInt("tw_install_timestamp", -2075488096);
    }
    GameRun day14(dir.path(), at("2040-05-15T10:00:00Z"));
    EXPECT_EQ(retentionDays(), (std::vector<int>{14}));
}

TEST(AnalyticsStartup, RetentionDaysUseTheOffsetInForceAtEachMoment) {
    // Europe/Berlin's rule, written out so that no time-zone database is needed. The install is at
    // 00:30 summer time on 23 October; 14 days later, on 6 November, it is winter time.
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    test::TempDir dir;
    { GameRun install(dir.path(), at("2026-10-22T22:30:00Z"), kZoneOffset); }
    auto retention = [] {
        std::vector<int> days;
        for (const auto& e : Analytics::EventLogSnapshot()) {
            const auto j = nlohmann::json::parse(e);
            if (j["type"] == "retention") days.push_back(j["retention_day"]);
        }
        return days;
    };
    {
        // Noon of 5 November in winter time, 13 local days after 23 October. If the winter offset
        // were applied to the install too, 22:30 UTC would become 23:30 on 22 October, this run
        // would count as day 14, and the event would come a day early.
        GameRun day13(dir.path(), at("2026-11-05T11:00:00Z"), kZoneOffset);
        EXPECT_TRUE(retention().empty());
    }
    GameRun day14(dir.path(), at("2026-11-06T11:00:00Z"), kZoneOffset);
    EXPECT_EQ(retention(), (std::vector<int>{14}));
}

TEST(AnalyticsStartup, TheCalendarClockIsPinnedFromTheEnvironment) {
    struct Case {
        const char* value;
        std::optional<Clock::TimePoint> pinned;
    };
    const Case cases[] = {
        {"2026-10-23T00:30:00Z", at("2026-10-23T00:30:00Z")},
        {"1766397600", Clock::TimePoint(std::chrono::seconds(1766397600))},
        {"2026-10-23 00:30", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("SANDBAG_CLOCK", c.value, 1);
        Engine engine(Engine::Options{});
        unsetenv("SANDBAG_CLOCK");
        if (c.pinned) {
            EXPECT_EQ(engine.clock().nowUtc(), *c.pinned);
            // Event times too.
            EXPECT_EQ(engine.clock().nowUnixMillisCoarse(), engine.clock().nowUnixMillis());
        } else {
            // The event clock is the wall clock. How far the kernel's tick clock lags the exact read
            // is not bounded by its resolution (a tickless kernel updates it late, a loaded machine
            // later still), so this only tells the wall clock from a pinned or zero one.
            const std::int64_t coarse = engine.clock().nowUnixMillisCoarse();
            const std::int64_t exact = engine.clock().nowUnixMillis();
            EXPECT_LT(std::abs(exact - coarse), 60'000);
            EXPECT_TRUE(engine.log().contains("SANDBAG_CLOCK: '"));
            EXPECT_LT(std::chrono::abs(engine.clock().nowUtc() - std::chrono::system_clock::now()), 1min);
        }
    }
}

TEST(AnalyticsStartup, UserPropertiesAndTheEventLogSurviveARestart) {
    test::TempDir dir;
    {
        GameRun run(dir.path(), kInstall);
        Analytics::SetUserProperty("favourite", std::string("gear"));
        Analytics::SetUserProperty("ratio", 0.5f);
        Analytics::LogEvent("one");
        // Pausing writes the log while the run is still alive, so the restart below has the events
        // to load.
        run.engine->applicationPause(true); // saves the log
    }
    GameRun again(dir.path(), kInstall + 1h);
    const auto& props = Analytics::UserProperties();
    ASSERT_TRUE(props.find("favourite"));
    EXPECT_EQ(std::get<std::string>(*props.find("favourite")), "gear");
    EXPECT_EQ(std::get<float>(*props.find("ratio")), 0.5f);
    const auto all = types();
    ASSERT_GE(all.size(), 4u);
    // The first three events come from the earlier run and keep their order; the fourth, at least,
    // is the session_start of this run.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3),
              (std::vector<std::string>{"install", "session_start", "one"}));
    // The newest event was recorded after the restart, so finding both properties in it shows that
    // loaded user properties are added to new events. 0.5 is exact in binary, so float and double
    // compare equal.
    const auto last = nlohmann::ordered_json::parse(Analytics::EventLogSnapshot().back());
    EXPECT_EQ(last["favourite"], "gear");
    EXPECT_EQ(last["ratio"], 0.5);
}

TEST(AnalyticsStartup, TheAdvertisingIdentifierArrivesLaterAndIsKept) {
    test::TempDir dir;
    std::string first;
    {
        GameRun run(dir.path(), kInstall);
        std::string heard = "none";
        Analytics::AddAdvertisingIDReceivedListener([&](const std::string& id) { heard = id; });
        // Build() alone does not deliver the identifier; it takes frames. The listener has to be
        // called for an identifier that arrives after it was added.
        EXPECT_EQ(heard, "none");
        run.engine->runFrames(3);
        EXPECT_EQ(heard.size(), 36u);
        first = heard;
        EXPECT_EQ(types().back(), "idfaCollected");
        EXPECT_EQ(std::get<std::string>(*Analytics::UserProperties().find("idfa")), first);
    }
    GameRun again(dir.path(), kInstall + 1h);
    again.engine->runFrames(3);
    EXPECT_EQ(std::get<std::string>(*Analytics::UserProperties().find("idfa")), first);
    // The first run's idfaCollected is still in the log, so the check looks at the last event and
    // not for the type's absence.
    EXPECT_NE(types().back(), "idfaCollected"); // same identifier: nothing new
}

TEST(AnalyticsStartup, CorruptFilesAreReportedKeptAsideAndTheClientStartsEmpty) {
    test::TempDir dir;
    // Both streams are temporaries that close at the end of their statement, so the damaged files
    // are complete on disk before the engine starts.
    std::ofstream(dir / "tw_an_us") << "garbage that is not a property file";
    std::ofstream(dir / "tw_an_el5") << "SBDF but not really";
    GameRun run(dir.path(), kInstall);
    EXPECT_TRUE(run.engine->log().contains("TW_ANALYTICS: LoadUserProperties: "));
    EXPECT_TRUE(run.engine->log().contains("TW_ANALYTICS: LoadEventLog: "));
    // The damaged log contributes nothing, and the run goes on to record the events of a first
    // start.
    EXPECT_EQ(types(), (std::vector<std::string>{"install", "session_start"}));
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) ++kept;
    }
    // One renamed file for the damaged properties and one for the damaged log.
    EXPECT_EQ(kept, 2);
}

TEST(AnalyticsStartup, AFreshInstallLogsNothingAtTheDefaultLevelAndInitRunsOnce) {
    test::TempDir dir;
    GameRun run(dir.path(), kInstall);
    for (const auto& m : run.engine->log().recent()) {
        EXPECT_EQ(m.message.find("TW_ANALYTICS"), std::string::npos) << m.message;
    }
    // A repeated Build() must neither record install and session_start again nor add a second
    // Analytics object to the world.
    Analytics::Builder().Build();
    EXPECT_EQ(types().size(), 2u);
    EXPECT_EQ(run.engine->world().findObjectsOfType<Analytics>().size(), 1u);
    EXPECT_NE(run.engine->world().find("TarnwickAnalytics"), nullptr);
}

} // namespace
