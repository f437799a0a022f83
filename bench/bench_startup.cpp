// Start-up: from exec to the end of the first frame, as a player's launch or a bot's run pays it.
// Each iteration spawns the game with `--frames 1` and waits for it to exit, so the figure is
// exec, the dynamic loader, the engine, the content and the first frame, plus the exit. The
// floor is the same spawn and wait of a program that does nothing (/bin/true): what any process
// costs on this machine. The desktop game (a window, GL under Xvfb or off screen) is measured
// only where it can open one.

#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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
                             {"desktop first frame vs an empty process (time)",
                              "BM_DesktopFirstFrame/manual_time", "BM_ExecFloor/manual_time", 0.0, "real"}});
}
