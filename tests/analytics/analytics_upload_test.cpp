#include "CollectorProcess.h"
#include "TestSupport.h"

#include "analytics/Analytics.h"
#include "platform/engine/Engine.h"
#include "platform/serial/BinarySerializer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace sb {
namespace {

#ifdef SANDBAG_COLLECTOR_PATH

std::string typeOf(const std::string& event) {
    return nlohmann::json::parse(event)["type"];
}

// A game run on a fixed step whose frames also give the network a moment of wall time.
class UploadRun {
public:
    UploadRun(const std::filesystem::path& data, const std::string& endpoint) {
        Engine::Options o;
        o.contentDir = SANDBAG_CONTENT_DIR;
        o.dataDir = data;
        engine = std::make_unique<Engine>(o);
        engine->log().subscribe([this](const LogMessage& m) {
            if (m.message.find("API ERROR") != std::string::npos) failures.push_back(engine->time().time);
        });
        Analytics::SetEndpointBaseUrl(endpoint);
        Analytics::Builder().Build();
    }
    ~UploadRun() { engine->quit(); }

    // Steps frames until the predicate holds (true) or the game time passes `limit` (false).
    template <class P>
    bool runUntil(P&& pred, double limit) {
        while (engine->time().time < limit) {
            engine->frame(Engine::kHeadlessStep);
            // A request starts inside a frame and answers in a later one at the earliest.
            const bool running = Analytics::IsRequestRunning();
            if (running && !wasRunning) starts.push_back(engine->time().time);
            wasRunning = running;
            if (pred()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    void runFor(double seconds) {
        runUntil([] { return false; }, engine->time().time + seconds);
    }

    std::unique_ptr<Engine> engine;
    std::vector<double> failures; // game time of each failed attempt's answer
    std::vector<double> starts;   // game time of each attempt's start
    bool wasRunning = false;
};

std::string base(const Collector& c) {
    return "http://127.0.0.1:" + std::to_string(c.port());
}

TEST(AnalyticsUpload, TheFirstUploadStartsAfterThePushIntervalAndEmptiesLogAndFile) {
    test::TempDir dir;
    Collector collector(dir / "events.sqlite");
    ASSERT_GT(collector.port(), 0);
    UploadRun run(dir / "data", base(collector));
    Analytics::LogEvent("one");
    Analytics::LogEvent("two");
    bool started = false;
    run.runUntil([&] { return started = Analytics::IsRequestRunning(); }, 10.0);
    ASSERT_TRUE(started);
    EXPECT_GT(run.engine->time().time, 3.0);
    EXPECT_LT(run.engine->time().time, 3.0 + 2.0 / 60.0);
    ASSERT_TRUE(run.runUntil([] { return !Analytics::IsRequestRunning(); }, 20.0));
    EXPECT_TRUE(Analytics::EventLogSnapshot().empty());
    const auto stored =
        column(dir / "events.sqlite", "SELECT json_extract(event, '$.type') FROM events ORDER BY id");
    EXPECT_EQ(stored, (std::vector<std::string>{"install", "session_start", "one", "two", "idfaCollected"}));
    auto onDisk = readStringListFile(dir / "data" / "tw_an_el5");
    ASSERT_TRUE(onDisk.ok()) << onDisk.error;
    EXPECT_TRUE(onDisk.value.empty());
    // An empty log never makes a request.
    run.runFor(8.0);
    EXPECT_EQ(column(dir / "events.sqlite", "SELECT count(*) FROM events"), (std::vector<std::string>{"5"}));
}

TEST(AnalyticsUpload, FailuresGrowTheIntervalRequeueBehindNewerEventsAndASuccessResetsIt) {
    test::TempDir dir;
    Collector failing(dir / "bad.sqlite", {"--fail-status", "500"});
    ASSERT_GT(failing.port(), 0);
    UploadRun run(dir / "data", base(failing));
    Analytics::LogEvent("early");
    ASSERT_TRUE(run.runUntil([] { return Analytics::IsRequestRunning(); }, 10.0));
    Analytics::LogEvent("later"); // recorded while the first batch is out
    run.runUntil([&] { return run.failures.size() == 3; }, 30.0);
    ASSERT_EQ(run.failures.size(), 3u);
    // Attempts start on the first frame past the grown interval, whenever the answers came.
    ASSERT_GE(run.starts.size(), 3u);
    EXPECT_NEAR(run.starts[1] - run.starts[0], 4.0, 0.05);
    EXPECT_NEAR(run.starts[2] - run.starts[1], 5.0, 0.05);
    EXPECT_FLOAT_EQ(Analytics::CurrentPushInterval(), 6.f);
    EXPECT_TRUE(run.engine->log().contains("TW_ANALYTICS: API ERROR: "));

    // The first failed batch went back behind "later"; the next attempts took the whole log.
    std::vector<std::string> order;
    for (const auto& e : Analytics::EventLogSnapshot())
        order.push_back(typeOf(e));
    EXPECT_EQ(order,
              (std::vector<std::string>{"later", "install", "session_start", "early", "idfaCollected"}));

    Collector good(dir / "good.sqlite");
    Analytics::SetEndpointBaseUrl(base(good));
    ASSERT_TRUE(
        run.runUntil([] { return Analytics::EventLogSnapshot().empty() && !Analytics::IsRequestRunning(); },
                     run.engine->time().time + 20.0));
    EXPECT_FLOAT_EQ(Analytics::CurrentPushInterval(), 3.f);
    EXPECT_EQ(column(dir / "good.sqlite", "SELECT count(*) FROM events"), (std::vector<std::string>{"5"}));
}

TEST(AnalyticsUpload, OneRequestAtATimeAndNoNewAttemptWhileTimeStandsStill) {
    test::TempDir dir;
    Collector slow(dir / "events.sqlite", {"--delay-ms", "1500"});
    ASSERT_GT(slow.port(), 0);
    UploadRun run(dir / "data", base(slow));
    ASSERT_TRUE(run.runUntil([] { return Analytics::IsRequestRunning(); }, 10.0));
    Analytics::LogEvent("while in flight");
    // Ten seconds of game time pass while the request is out: no second request.
    for (int i = 0; i < 600; ++i)
        run.engine->frame(Engine::kHeadlessStep);
    EXPECT_TRUE(Analytics::IsRequestRunning());
    EXPECT_EQ(Analytics::EventLogSnapshot().size(), 1u);

    // At time scale 0 the requests still complete, and one that is due still starts.
    run.engine->time().timeScale = 0.f;
    auto stored = [&] { return column(dir / "events.sqlite", "SELECT count(*) FROM events").front(); };
    ASSERT_TRUE(run.runUntil([&] { return stored() == "4" && !Analytics::IsRequestRunning(); }, 1e9));

    // Not due when the game stopped: nothing starts until game time moves again.
    Analytics::LogEvent("paused");
    for (int i = 0; i < 200; ++i) {
        run.engine->frame(Engine::kHeadlessStep);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(Analytics::IsRequestRunning());
    run.engine->time().timeScale = 1.f;
    EXPECT_TRUE(run.runUntil([] { return Analytics::IsRequestRunning(); }, run.engine->time().time + 3.1));
}

TEST(AnalyticsUpload, PlainHttpToAnotherHostIsRefusedAndEventsStay) {
    test::TempDir dir;
    UploadRun run(dir / "data", "http://collect.example.com");
    run.runFor(5.0);
    EXPECT_TRUE(run.engine->log().contains("TW_ANALYTICS: upload endpoint refused"));
    EXPECT_EQ(Analytics::EventLogSnapshot().size(), 3u); // install, session_start, idfaCollected
    EXPECT_FALSE(Analytics::IsRequestRunning());
}

TEST(AnalyticsUpload, AKillDuringTheRequestLosesNothing) {
    test::TempDir dir;
    Collector stalled(dir / "events.sqlite", {"--delay-ms", "60000"});
    ASSERT_GT(stalled.port(), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        {
            UploadRun run(dir / "data", base(stalled));
            Analytics::LogEvent("precious");
            run.runUntil([] { return Analytics::IsRequestRunning(); }, 10.0);
            Analytics::LogEvent("recorded in flight");
            run.engine->applicationPause(true); // a save while the batch is out
            const char ok = Analytics::IsRequestRunning() ? '1' : '0';
            (void)!write(ready[1], &ok, 1);
            for (;;) {
                run.engine->frame(Engine::kHeadlessStep);
                std::this_thread::sleep_for(5ms);
            }
        }
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ok, '1');
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    auto onDisk = readStringListFile(dir / "data" / "tw_an_el5");
    ASSERT_TRUE(onDisk.ok()) << onDisk.error;
    std::vector<std::string> types;
    for (const auto& e : onDisk.value)
        types.push_back(typeOf(e));
    EXPECT_EQ(types, (std::vector<std::string>{"install", "session_start", "precious", "idfaCollected",
                                               "recorded in flight"}));
}

#endif

} // namespace
} // namespace sb
