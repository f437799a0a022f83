// Draining a backlog of 60,000 events (about 17 MB, as after a long time offline) to the local
// collection endpoint on loopback, with the client's batch caps and interval rules. Frames run on
// the headless fixed step without pacing, so game time runs ahead of real time and the figure is
// what the network, the endpoint and the client's bookkeeping cost: real seconds from the first
// attempt to an empty log. At 60 frames per second of wall clock the interval rules alone make
// it (60,000 / 500 batches) x 3 s = 6 minutes.
//
// Files go to $SANDBAG_BENCH_DIR, or ./bench-analytics-data by default.

#include "../tests/analytics/CollectorProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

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
BENCHMARK(BM_DrainBacklog)->Arg(60000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
#endif

} // namespace

BENCHMARK_MAIN();
