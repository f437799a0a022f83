// Uploads against an endpoint inside the test that answers as each test needs: refusals, 413,
// Retry-After, a slow link.

#include "TestEndpoint.h"
#include "TestSupport.h"
#include "UploadRun.h"

#include "analytics/Analytics.h"
#include "platform/engine/Engine.h"
#include "platform/serial/BinarySerializer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace sb {
namespace {

using test::TestEndpoint;
using Answer = TestEndpoint::Answer;
using Request = TestEndpoint::Request;

// Where refused events are set aside, in the data folder.
constexpr const char* kRefusedFile = "tw_an_refused";

// Records `count` events "e" numbered from `first`, each with `pad` bytes of padding.
void record(int first, int count, std::size_t pad, const std::set<int>& poison = {}) {
    for (int i = first; i < first + count; ++i) {
        ValueMap p;
        p.set("n", static_cast<std::int32_t>(i));
        p.set("pad", std::string(pad, 'p'));
        if (poison.count(i)) p.set("poison", true);
        Analytics::LogEvent("e", p);
    }
}

// How often each number of the events "e" arrived.
std::map<int, int> arrivals(const std::vector<std::string>& events) {
    std::map<int, int> seen;
    for (const auto& text : events) {
        const auto j = nlohmann::json::parse(text);
        if (j["type"] == "e") ++seen[j["n"].get<int>()];
    }
    return seen;
}

bool drained() {
    return Analytics::EventLogSize() == 0 && !Analytics::IsRequestRunning();
}

std::vector<nlohmann::json> refusedEntries(const std::filesystem::path& data) {
    std::vector<nlohmann::json> out;
    const auto list = readStringListFile(data / kRefusedFile);
    for (const auto& e : list.value)
        out.push_back(nlohmann::json::parse(e));
    return out;
}

// An event the endpoint refuses for good is found by splitting its batch and set aside with the
// answer; every other event arrives once.
TEST(AnalyticsUploadFaults, ARefusedEventIsSetAsideAndNoLongerHoldsUpTheOthers) {
    struct Case {
        int events;
        std::set<int> poison;
    };
    const Case cases[] = {{300, {150}}, {2000, {0, 1, 1999}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        test::TempDir dir;
        TestEndpoint endpoint([](const Request& r) {
            for (const auto& e : r.events)
                if (e.find("\"poison\":true") != std::string::npos) return Answer{400, "", "refused: poison"};
            return Answer{};
        });
        UploadRun run(dir / "data", endpoint.base());
        run.sleepOnlyInFlight = true;
        record(0, c.events, 100, c.poison);
        ASSERT_TRUE(run.runUntil(drained, 600.0));
        const auto seen = arrivals(endpoint.accepted());
        EXPECT_EQ(seen.size(), c.events - c.poison.size());
        for (const auto& [n, times] : seen) {
            EXPECT_FALSE(c.poison.count(n));
            EXPECT_EQ(times, 1) << n;
        }
        const auto refused = refusedEntries(dir / "data");
        ASSERT_EQ(refused.size(), c.poison.size());
        for (const auto& entry : refused) {
            EXPECT_EQ(entry["status"], 400);
            EXPECT_EQ(entry["answer"], "refused: poison");
            EXPECT_TRUE(
                c.poison.count(nlohmann::json::parse(entry["event"].get<std::string>())["n"].get<int>()));
        }
        EXPECT_EQ(run.linesWith("TW_ANALYTICS: EVENT SET ASIDE: the endpoint refused it with HTTP "
                                "status 400 (refused: poison)"),
                  static_cast<int>(c.poison.size()));
    }
}

// An endpoint that refuses everything (a wrong address, say) fills the bounded file of refused
// events and then holds the rest in the log: nothing is dropped.
TEST(AnalyticsUploadFaults, AnEndpointRefusingEverythingFillsTheBoundedFileAndDropsNothing) {
    test::TempDir dir;
    TestEndpoint endpoint([](const Request&) { return Answer{404, "", "no such endpoint"}; });
    UploadRun run(dir / "data", endpoint.base());
    run.sleepOnlyInFlight = true;
    constexpr int kEvents = 400; // about 430 KB, more than the file takes
    record(0, kEvents, 1000);
    ASSERT_TRUE(run.runUntil([&] { return run.engine->log().contains("is full"); }, 20000.0));
    ASSERT_TRUE(run.runUntil([] { return !Analytics::IsRequestRunning(); }, run.engine->time().time + 100.0));
    std::vector<std::string> all;
    for (const auto& entry : refusedEntries(dir / "data"))
        all.push_back(entry["event"]);
    const std::size_t refused = all.size();
    EXPECT_GT(refused, 100u);
    const auto file = std::filesystem::file_size(dir / "data" / kRefusedFile);
    EXPECT_LT(file, (std::size_t{256} << 10) + 4096);
    const auto log = Analytics::EventLogSnapshot();
    all.insert(all.end(), log.begin(), log.end());
    const auto seen = arrivals(all);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kEvents)) << refused << " set aside";
    EXPECT_EQ(run.linesWith("is full"), 1);
}

// A link too slow to carry a full batch inside the time-out still drains: batches shrink after
// a time-out and then follow the measured throughput.
TEST(AnalyticsUploadFaults, ALinkTooSlowForAFullBatchStillDrains) {
    test::TempDir dir;
    TestEndpoint endpoint({}, 40'000);
    UploadRun run(dir / "data", endpoint.base());
    // 2 s allowed per request: a full batch of this backlog (about 170 KB) needs 4 s.
    Analytics::SetUploadTimeout(2s);
    record(0, 150, 1000);
    ASSERT_TRUE(run.runUntil(drained, 5000.0));
    const auto seen = arrivals(endpoint.accepted());
    EXPECT_EQ(seen.size(), 150u);
    // Once measured, the link is given batches it carries well inside the time-out: only those
    // sent before (which the endpoint still reads to the end after the client gave up) are larger.
    std::size_t large = 0;
    for (const auto& [r, status] : endpoint.requests())
        large += r.bodyBytes > 40'000u * 2 ? 1 : 0;
    EXPECT_LE(large, 3u);
}

// "413 Payload Too Large": the batch is split, grows back after successes to just below the
// endpoint's limit, and a single event above the limit goes aside.
TEST(AnalyticsUploadFaults, After413TheBatchesGrowBackAndAnEventAboveTheLimitGoesAside) {
    test::TempDir dir;
    constexpr std::size_t kLimit = 150'000;
    TestEndpoint endpoint([](const Request& r) {
        return r.bodyBytes > kLimit ? Answer{413, "", "too large"} : Answer{};
    });
    UploadRun run(dir / "data", endpoint.base(), 0.5f);
    run.sleepOnlyInFlight = true;
    record(0, 400, 1000); // about 430 KB: three batches at the limit
    ASSERT_TRUE(run.runUntil(drained, 600.0));
    EXPECT_EQ(arrivals(endpoint.accepted()).size(), 400u);
    std::size_t batches = 0;
    for (const auto& [r, status] : endpoint.requests())
        batches += status == 200 ? 1 : 0;
    EXPECT_LE(batches, 8u); // halved for good, it took 400 / 4

    // One event larger than the limit among 600.
    record(1000, 300, 100);
    record(1300, 1, 200'000);
    record(1301, 299, 100);
    ASSERT_TRUE(run.runUntil(drained, run.engine->time().time + 600.0));
    const auto seen = arrivals(endpoint.accepted());
    EXPECT_EQ(seen.size(), 400u + 599u);
    EXPECT_FALSE(seen.count(1300));
    const auto refused = refusedEntries(dir / "data");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["status"], 413);
}

// Retry-After is a floor under the next attempt (in real time, which an ad's pause of the game
// does not stop); the interval still grows by a second per failure, up to five minutes.
TEST(AnalyticsUploadFaults, RetryAfterIsWaitedAndTheIntervalStopsGrowingAtFiveMinutes) {
    for (const int status : {429, 503}) {
        SCOPED_TRACE(status);
        test::TempDir dir;
        int answered = 0;
        TestEndpoint endpoint([&](const Request&) {
            return ++answered <= 2 ? Answer{status, "2", "later"} : Answer{};
        });
        UploadRun run(dir / "data", endpoint.base());
        ASSERT_TRUE(run.runUntil(drained, 1e9));
        // (A loaded machine may add a time-out and so a request; the two after a Retry-After count.)
        const auto requests = endpoint.requests();
        ASSERT_GE(requests.size(), 3u);
        for (std::size_t i = 1; i < 3; ++i)
            EXPECT_GE(requests[i].first.received - requests[i - 1].first.received, 2s);
    }

    test::TempDir dir;
    TestEndpoint failing([](const Request&) { return Answer{500, "", "down"}; });
    UploadRun run(dir / "data", failing.base(), 298.f);
    run.sleepOnlyInFlight = true;
    std::vector<float> intervals;
    ASSERT_TRUE(run.runUntil(
        [&] {
            if (run.failures.size() > intervals.size()) intervals.push_back(Analytics::CurrentPushInterval());
            return intervals.size() == 3;
        },
        5000.0));
    EXPECT_EQ(intervals, (std::vector<float>{299.f, 300.f, 300.f}));
}

// A backlog larger than a batch goes out batch after batch, each on the frame after the answer
// to the one before; once the log has been sent whole, the interval applies again.
TEST(AnalyticsUploadFaults, ABacklogDrainsBatchAfterBatchAndThenTheIntervalApplies) {
    test::TempDir dir;
    TestEndpoint endpoint;
    UploadRun run(dir / "data", endpoint.base());
    record(0, 3000, 1000); // about 3.3 MB: seven batches
    ASSERT_TRUE(run.runUntil(drained, 600.0));
    EXPECT_EQ(arrivals(endpoint.accepted()).size(), 3000u);
    ASSERT_GE(run.startFrames.size(), 7u);
    for (std::size_t i = 1; i < run.startFrames.size(); ++i)
        EXPECT_EQ(run.startFrames[i], run.endFrames[i - 1] + 1) << "batch " << i;
    const double sent = run.starts.back();
    Analytics::LogEvent("after");
    ASSERT_TRUE(run.runUntil([] { return Analytics::IsRequestRunning(); }, sent + 10.0));
    EXPECT_GT(run.engine->time().time - sent, 3.0);
}

} // namespace
} // namespace sb
