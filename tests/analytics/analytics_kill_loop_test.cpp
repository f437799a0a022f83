#include "CollectorProcess.h"
#include "TestSupport.h"

#include "analytics/Analytics.h"
#include "analytics/EventLogStore.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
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

// Kills runs of the game at random moments (while starting, folding the journal, recording,
// uploading) and then looks for every event recorded before the last completed frame of each
// run, in what the endpoint stored and in what is still on disk. SANDBAG_KILLS sets the count.
TEST(AnalyticsKillLoop, AKillAtARandomMomentLosesNoEventOfACompletedFrame) {
    const char* env = std::getenv("SANDBAG_KILLS");
    const int kills = env ? std::atoi(env) : 200;
    test::TempDir dir;
    Collector collector(dir / "events.sqlite");
    ASSERT_GT(collector.port(), 0);
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(collector.port());
    std::mt19937 rng(20261225);
    // A run takes about 30 ms to its first frame: about half the kills come while it starts.
    std::uniform_int_distribution<int> delayUs(0, 60'000);
    std::map<int, int> lastFrame; // run -> last completed frame (-1: none)

    for (int run = 0; run < kills; ++run) {
        int answers[2];
        ASSERT_EQ(pipe(answers), 0);
        // Every fourth run has no endpoint, so the log also grows and folds from the journal.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(answers[0]);
            playUntilKilled(dir / "data", run % 4 == 3 ? "" : endpoint, run, answers[1]);
        }
        close(answers[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::int32_t last = -1;
        for (std::int32_t n = 0; read(answers[0], &n, sizeof n) == sizeof n;)
            last = n;
        close(answers[0]);
        lastFrame[run] = last;
    }
    collector.stop();

    std::map<int, std::set<int>> seen;
    std::size_t delivered = 0, copies = 0;
    auto note = [&](const std::string& text) {
        const auto j = nlohmann::json::parse(text);
        if (j["type"] != "kill_loop") return;
        if (!seen[j["run"].get<int>()].insert(j["frame"].get<int>()).second) ++copies;
    };
    for (const auto& e : column(dir / "events.sqlite", "SELECT event FROM events")) {
        note(e);
        ++delivered;
    }
    const auto left = readEventLogFiles(dir / "data" / "tw_an_el5");
    EXPECT_TRUE(left.error.empty()) << left.error;
    for (const auto& e : left.events)
        note(e);

    std::size_t expected = 0, lost = 0;
    for (const auto& [run, last] : lastFrame) {
        for (int f = 0; f <= last; ++f) {
            ++expected;
            if (!seen[run].count(f)) ++lost;
        }
    }
    std::printf("kill loop: %d kills, %zu events of completed frames, %zu lost, %zu delivered, %zu still on "
                "disk, %zu sent twice\n",
                kills, expected, lost, delivered, left.events.size(), copies);
    EXPECT_EQ(lost, 0u);
    EXPECT_GT(expected, static_cast<std::size_t>(kills)); // the runs got far enough to record
}

#endif

} // namespace
} // namespace sb
