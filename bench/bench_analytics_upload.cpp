// Draining a backlog of 60,000 events (about 17 MB, as after a long time offline) to the local
// collection endpoint on loopback, with the client's batch caps and interval rules. Frames run on
// the headless fixed step without pacing, so game time runs ahead of real time and the figure is
// what the network, the endpoint and the client's bookkeeping cost: real seconds from the first
// attempt to an empty log. At 60 frames per second of wall clock the interval rules alone make
// it (60,000 / 500 batches) x 3 s = 6 minutes.
//
// Files go to $SANDBAG_BENCH_DIR, or ./bench-analytics-data by default.

#include "../tests/analytics/TestEndpoint.h"
#include "../tests/support/CollectorProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "BenchDir.h"
#include "analytics/Analytics.h"
#include "platform/engine/Engine.h"

namespace {

namespace fs = std::filesystem;

fs::path benchDir() {
    return bench::dataDir("bench-analytics-data");
}

#ifdef SANDBAG_COLLECTOR_PATH
void BM_DrainBacklog(benchmark::State& state) {
    const auto events = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = benchDir() / "drain";
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        sb::Collector collector(dir / "events.sqlite");
        sb::Engine::Options options;
        options.dataDir = dir / "data";
        sb::Engine engine(options);
        sb::Analytics::SetEndpointBaseUrl("http://127.0.0.1:" + std::to_string(collector.port()));
        sb::Analytics::Builder().settings.EnableAppLogHandling = false;
        sb::Analytics::Builder().Build();
        sb::ValueMap p;
        p.set("level_id", std::string("7001"));
        p.set("level_duration", std::int32_t{48});
        p.set("note", std::string(150, 'n'));
        for (int i = 0; i < events; ++i)
            sb::Analytics::LogEvent("level_success", p);
        engine.frame(sb::Engine::kHeadlessStep);
        engine.applicationPause(true); // the backlog as a later run would find it: in the file
        engine.applicationPause(false);
        const double gameStart = engine.time().time;
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        long long frames = 0;
        while (sb::Analytics::EventLogSize() > 0 || sb::Analytics::IsRequestRunning()) {
            engine.frame(sb::Engine::kHeadlessStep);
            ++frames;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        state.counters["real_s"] = seconds;
        state.counters["game_s"] = engine.time().time - gameStart;
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["batches"] =
            std::stod(sb::column(dir / "events.sqlite", "SELECT count(*) FROM batches").front());
        state.counters["stored"] =
            std::stod(sb::column(dir / "events.sqlite", "SELECT count(*) FROM events").front());
        engine.quit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrainBacklog)->Arg(60000)->Arg(51000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The same backlog over a slow link: an endpoint that reads request bodies at a given rate
// (bytes per second, the second argument). Frames are paced at about 200 a second, as a game
// idles, so the figure is the link's. 51,000 events are 20 MB in the event-log file (26 MB of form
// body); at 10 KB/s that takes some 45 minutes, so the figures also have a tenth of it.
void BM_DrainSlowLink(benchmark::State& state) {
    const auto events = static_cast<int>(state.range(0));
    const auto rate = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = benchDir() / ("drain-slow-" + std::to_string(events));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        sb::test::TestEndpoint endpoint({}, rate);
        sb::Engine::Options options;
        options.dataDir = dir / "data";
        sb::Engine engine(options);
        sb::Analytics::SetEndpointBaseUrl(endpoint.base());
        sb::Analytics::Builder().settings.EnableAppLogHandling = false;
        sb::Analytics::Builder().Build();
        sb::ValueMap p;
        p.set("level_id", std::string("7001"));
        p.set("level_duration", std::int32_t{48});
        p.set("note", std::string(150, 'n'));
        for (int i = 0; i < events; ++i)
            sb::Analytics::LogEvent("level_success", p);
        engine.frame(sb::Engine::kHeadlessStep);
        engine.applicationPause(true);
        engine.applicationPause(false);
        const double fileBytes = static_cast<double>(fs::file_size(dir / "data" / "tw_an_el5"));
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        while (sb::Analytics::EventLogSize() > 0 || sb::Analytics::IsRequestRunning()) {
            engine.frame(sb::Engine::kHeadlessStep);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        double body = 0;
        std::size_t accepted = 0;
        for (const auto& [r, status] : endpoint.requests()) {
            body += static_cast<double>(r.bodyBytes);
            accepted += status == 200 ? 1 : 0;
        }
        state.counters["real_s"] = seconds;
        state.counters["file_MB"] = fileBytes / 1e6;
        state.counters["body_MB"] = body / 1e6;
        state.counters["link_s"] = body / static_cast<double>(rate); // the link's own floor
        state.counters["requests"] = static_cast<double>(endpoint.requests().size());
        state.counters["delivered"] = static_cast<double>(endpoint.acceptedCount());
        engine.quit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrainSlowLink)
    ->Args({7000, 10'000})
    ->Args({51000, 10'000})
    ->Args({70000, 10'000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
#endif

} // namespace

BENCHMARK_MAIN();
