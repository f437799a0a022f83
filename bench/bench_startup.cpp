// Start-up: from exec to the end of the first frame, as a player's launch or a bot's run pays it.
// Each iteration spawns the game with `--frames 1` and waits for it to exit, so the figure is
// exec, the dynamic loader, the engine, the content and the first frame, plus the exit. The
// floor is the same spawn and wait of a program that does nothing (/bin/true): what any process
// costs on this machine. The desktop game (a window, GL under Xvfb or off screen) is measured
// only where it can open one. The first frame of the first scene does not yet load a level; the
// scene "Main" opened at once (`--scene Main`) does: its first frame on the shipped content and on
// a made-up content of 200 level records (the shipped records and copies of them) shows what the
// number of levels costs at start-up: nothing, as long as a level's record and stages are read
// only when it is played.

#include "BenchDir.h"
#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Runs the program to its end; false when it could not be started or did not exit with 0.
bool run(const std::vector<std::string>& args, double& seconds, double& childCpu) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    auto cpu = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    childCpu = cpu(after) - cpu(before);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void spawnLoop(benchmark::State& state, const std::vector<std::string>& args) {
    double cpu = 0.0;
    for (auto _ : state) {
        double s = 0.0, c = 0.0;
        if (!run(args, s, c)) {
            state.SkipWithError(("cannot run " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(s);
        cpu += c;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_ExecFloor(benchmark::State& state) {
    spawnLoop(state, {"/bin/true"});
}
BENCHMARK(BM_ExecFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HeadlessFirstFrame(benchmark::State& state) {
    spawnLoop(state, {SANDBAG_EXE, "--headless", "--frames", "1", "--quiet"});
}
BENCHMARK(BM_HeadlessFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The shipped content with the level records continued to `records` by copies of the first ones.
std::string contentWithRecords(int records) {
    namespace fs = std::filesystem;
    const fs::path dir = bench::dataDir("bench-startup") / ("content" + std::to_string(records));
    fs::remove_all(dir);
    fs::copy(SANDBAG_CONTENT_DIR, dir, fs::copy_options::recursive);
    const fs::path config = dir / "resources" / "Config";
    int shipped = 0;
    while (fs::exists(config / ("Level" + std::to_string(shipped + 1) + ".json")))
        ++shipped;
    for (int n = shipped + 1; n <= records && shipped > 0; ++n) {
        std::ifstream in(config / ("Level" + std::to_string((n - 1) % shipped + 1) + ".json"));
        std::ostringstream text;
        text << in.rdbuf();
        std::ofstream(config / ("Level" + std::to_string(n) + ".json")) << text.str();
    }
    return dir.string();
}

void BM_HeadlessMainFirstFrame(benchmark::State& state) {
    spawnLoop(state, {SANDBAG_EXE, "--headless", "--scene", "Main", "--frames", "1", "--quiet"});
}
BENCHMARK(BM_HeadlessMainFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HeadlessMainFirstFrame200Records(benchmark::State& state) {
    static const std::string content = contentWithRecords(200);
    spawnLoop(state, {SANDBAG_EXE, "--headless", "--scene", "Main", "--frames", "1", "--quiet",
                      "--content-dir", content});
}
BENCHMARK(BM_HeadlessMainFirstFrame200Records)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DesktopFirstFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    spawnLoop(state, {SANDBAG_EXE, "--frames", "1", "--quiet"});
}
BENCHMARK(BM_DesktopFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchratio::main(argc, argv,
                            {{"headless first frame vs an empty process (time)",
                              "BM_HeadlessFirstFrame/manual_time", "BM_ExecFloor/manual_time", 0.0, "real"},
                             {"headless first frame of Main, 200 level records vs the shipped content (time)",
                              "BM_HeadlessMainFirstFrame200Records/manual_time",
                              "BM_HeadlessMainFirstFrame/manual_time", 0.0, "real"},
                             {"desktop first frame vs an empty process (time)",
                              "BM_DesktopFirstFrame/manual_time", "BM_ExecFloor/manual_time", 0.0, "real"}});
}
