#include "../support/CollectorProcess.h"
#include "TestEndpoint.h"
#include "TestSupport.h"

#include "analytics/Analytics.h"
#include "analytics/EventLogStore.h"
#include "platform/engine/Engine.h"
#include "platform/serial/BinarySerializer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sb {
namespace {

#ifdef SANDBAG_COLLECTOR_PATH

// One run of the game that records an event on every frame and tells the parent, after each
// frame has completed, which frame that was. It never ends on its own: the parent kills it.
[[noreturn]] void playUntilKilled(const std::filesystem::path& data, const std::string& endpoint, int run,
                                  int answer) {
    Engine::Options o;
    o.contentDir = SANDBAG_CONTENT_DIR;
    o.dataDir = data;
    Engine engine(o);
    Analytics::SetEndpointBaseUrl(endpoint);
    Analytics::Builder().settings.PushInterval = 0.05f;
    Analytics::Builder().Build();
    for (std::int32_t frame = 0;; ++frame) {
        ValueMap p;
        p.set("run", static_cast<std::int32_t>(run));
        p.set("frame", frame);
        Analytics::LogEvent("kill_loop", p);
        engine.frame(Engine::kHeadlessStep);
        (void)!write(answer, &frame, sizeof frame);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

struct KillLoopCount {
    std::size_t expected = 0, lost = 0, delivered = 0, onDisk = 0, setAside = 0, copies = 0;
};

// Kills `kills` runs of the game at random moments (while starting, folding the journal,
// recording, uploading, splitting a refused batch, setting an event aside) and then looks for
// every event recorded before the last completed frame of each run, in what the endpoint
// accepted, in what is still on disk and among the events set aside.
// With `settled`, one more run follows the kills and is killed only once `settled` holds (or after
// two minutes), so that what the test asserts about the end state does not depend on how far the
// killed runs got on a loaded machine.
KillLoopCount killLoop(const std::filesystem::path& data, const std::string& endpoint, int kills,
                       const std::function<std::vector<std::string>()>& accepted, int maxLifeUs = 60'000,
                       const std::function<bool()>& settled = {}) {
    std::mt19937 rng(20261225);
    // A run takes about 30 ms to its first frame: with the default life about half the kills
    // come while it starts.
    std::uniform_int_distribution<int> delayUs(0, maxLifeUs);
    std::map<int, int> lastFrame; // run -> last completed frame (-1: none)

    const int runs = settled ? kills + 1 : kills;
    for (int run = 0; run < runs; ++run) {
        const bool last = run == kills;
        int answers[2];
        if (pipe(answers) != 0) return {};
        // Every fourth run has no endpoint, so the log also grows and folds from the journal.
        const pid_t child = fork();
        if (child < 0) return {};
        if (child == 0) {
            close(answers[0]);
            playUntilKilled(data, run % 4 == 3 && !last ? "" : endpoint, run, answers[1]);
        }
        close(answers[1]);
        if (last) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!settled() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::int32_t lastDone = -1;
        for (std::int32_t n = 0; read(answers[0], &n, sizeof n) == sizeof n;)
            lastDone = n;
        close(answers[0]);
        lastFrame[run] = lastDone;
    }

    KillLoopCount count;
    std::map<int, std::set<int>> seen;
    auto note = [&](const std::string& text) {
        const auto j = nlohmann::json::parse(text);
        if (j["type"] != "kill_loop") return;
        if (!seen[j["run"].get<int>()].insert(j["frame"].get<int>()).second) ++count.copies;
    };
    for (const auto& e : accepted()) {
        note(e);
        ++count.delivered;
    }
    const auto left = readEventLogFiles(data / "tw_an_el5");
    EXPECT_TRUE(left.error.empty()) << left.error;
    for (const auto& e : left.events)
        note(e);
    count.onDisk = left.events.size();
    for (const auto& entry : readStringListFile(data / "tw_an_refused").value) {
        note(nlohmann::json::parse(entry)["event"].get<std::string>());
        ++count.setAside;
    }
    for (const auto& [run, last] : lastFrame) {
        for (int f = 0; f <= last; ++f) {
            ++count.expected;
            if (!seen[run].count(f)) ++count.lost;
        }
    }
    std::printf("kill loop: %d kills, %zu events of completed frames, %zu lost, %zu delivered, %zu still on "
                "disk, %zu set aside, %zu sent twice\n",
                kills, count.expected, count.lost, count.delivered, count.onDisk, count.setAside,
                count.copies);
    return count;
}

int killCount() {
    const char* env = std::getenv("SANDBAG_KILLS");
    return env ? std::atoi(env) : 200;
}

TEST(AnalyticsKillLoop, AKillAtARandomMomentLosesNoEventOfACompletedFrame) {
    test::TempDir dir;
    Collector collector(dir / "events.sqlite");
    ASSERT_GT(collector.port(), 0);
    const int kills = killCount();
    const auto count =
        killLoop(dir / "data", "http://127.0.0.1:" + std::to_string(collector.port()), kills, [&] {
            collector.stop();
            return column(dir / "events.sqlite", "SELECT event FROM events");
        });
    EXPECT_EQ(count.lost, 0u);
    EXPECT_GT(count.expected, static_cast<std::size_t>(kills)); // the runs got far enough to record
}

// The same against an endpoint that refuses some events for good, answers 413 above 16 KB and
// sends every 13th request away with 503 and a Retry-After: kills during a split, a set-aside
// or a wait lose nothing either, and no refused event is taken for delivered.
TEST(AnalyticsKillLoop, KillsWhileBatchesAreSplitAndEventsSetAsideLoseNothing) {
    test::TempDir dir;
    int requests = 0;
    auto refused = [](const std::string& e) {
        const auto j = nlohmann::json::parse(e);
        return j["type"] == "kill_loop" && j["frame"] == 7;
    };
    test::TestEndpoint endpoint([&](const test::TestEndpoint::Request& r) {
        for (const auto& e : r.events)
            if (refused(e)) return test::TestEndpoint::Answer{422, "", "no 7"};
        if (r.bodyBytes > 16'000) return test::TestEndpoint::Answer{413, "", "too large"};
        if (++requests % 13 == 0) return test::TestEndpoint::Answer{503, "1", "busy"};
        return test::TestEndpoint::Answer{};
    });
    const int kills = killCount();
    // Runs live longer, so that splits get to the refused event before the kill; the last run goes
    // on until an event has been set aside.
    const auto count = killLoop(
        dir / "data", endpoint.base(), kills, [&] { return endpoint.accepted(); }, 200'000,
        [&] { return !readStringListFile(dir / "data" / "tw_an_refused").value.empty(); });
    EXPECT_EQ(count.lost, 0u);
    EXPECT_GT(count.expected, static_cast<std::size_t>(kills));
    EXPECT_GT(count.setAside, 0u);
    for (const auto& e : endpoint.accepted())
        EXPECT_FALSE(refused(e)) << e;
}

#endif

} // namespace
} // namespace sb
