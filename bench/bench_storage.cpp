// Cost of a committed setting write against the durability floor of the same folder: one 4 KiB
// overwrite made durable with fdatasync. Every settings write is a full-sync commit, so it cannot
// be cheaper than the floor; the goal is to stay within twice of it.
//
// The store and the floor file live in $SANDBAG_BENCH_DIR, or ./bench-storage-data by default;
// keep it on the disk the game's data folder would use (a tmpfs makes every sync free).

#include "BenchDir.h"
#include "platform/log/Log.h"
#include "platform/storage/StoredSettings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path benchDir() {
    return bench::dataDir("bench-storage-data");
}

void BM_DurabilityFloor_4KiBWriteFdatasync(benchmark::State& state) {
    const fs::path dir = benchDir();
    fs::create_directories(dir);
    const fs::path file = dir / "floor.bin";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        state.SkipWithError("cannot create the floor file");
        return;
    }
    char block[4096];
    for (std::size_t i = 0; i < sizeof block; ++i)
        block[i] = static_cast<char>(i);
    // Allocate the block once so the loop measures overwrites, as the WAL does once it is sized.
    if (::pwrite(fd, block, sizeof block, 0) != static_cast<ssize_t>(sizeof block) || ::fsync(fd) != 0) {
        state.SkipWithError("cannot write the floor file");
    }
    for (auto _ : state) {
        block[0] = static_cast<char>(block[0] + 1);
        if (::pwrite(fd, block, sizeof block, 0) != static_cast<ssize_t>(sizeof block) ||
            ::fdatasync(fd) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    ::close(fd);
    fs::remove(file);
}

struct Store {
    Store() {
        dir = benchDir() / "store";
        fs::remove_all(dir);
        ok = settings.open(dir, log);
    }
    ~Store() {
        settings.close();
        fs::remove_all(dir);
    }
    fs::path dir;
    sb::Log log;
    sb::StoredSettings settings;
    bool ok = false;
};

void BM_SettingWrite_Int(benchmark::State& state) {
    Store store;
    if (!store.ok) {
        state.SkipWithError("cannot open the store");
        return;
    }
    int gold = 0;
    for (auto _ : state)
        store.settings.setInt("CurrentGold", ++gold);
    if (store.log.count("SETTINGS:") != 0) state.SkipWithError("a write failed");
}

// The inventory string: the largest value the game rewrites as a whole after every change.
void BM_SettingWrite_String(benchmark::State& state) {
    Store store;
    if (!store.ok) {
        state.SkipWithError("cannot open the store");
        return;
    }
    // Forty owned items, "id:equipped:amount|" each; the first amount changes every write.
    std::string rest;
    for (int id = 2; id <= 40; ++id)
        rest += std::to_string(id) + ":0:1|";
    int n = 0;
    for (auto _ : state)
        store.settings.setString("ZenkStorePlayerData", "1:1:" + std::to_string(++n) + "|" + rest);
    if (store.log.count("SETTINGS:") != 0) state.SkipWithError("a write failed");
}

// Reads come from memory and must stay far below any write.
void BM_SettingRead_Int(benchmark::State& state) {
    Store store;
    store.settings.setInt("CurrentGold", 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.settings.getInt("CurrentGold"));
}

// Sync times drift with whatever else the disk is doing, so the writes and the floor are measured
// in interleaved repetitions (see main) and compared by their medians.
constexpr int kRepetitions = 8;
BENCHMARK(BM_DurabilityFloor_4KiBWriteFdatasync)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.3)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_SettingWrite_Int)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.3)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_SettingWrite_String)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.3)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_SettingRead_Int)->Unit(benchmark::kNanosecond);

// Prints each write's ratio to the floor measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                realTime_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double floor = 0;
        for (const auto& [name, time] : realTime_) {
            if (name.starts_with("BM_DurabilityFloor")) floor = time;
        }
        if (floor <= 0) return;
        for (const auto& [name, time] : realTime_) {
            if (name.starts_with("BM_SettingWrite")) {
                std::printf("%-24s %8.1f us = %.2fx the floor (%.1f us)\n", name.c_str(), time, time / floor,
                            floor);
            }
        }
    }

private:
    std::map<std::string, double> realTime_;
};

} // namespace

int main(int argc, char** argv) {
    // Later flags on the command line win over this default.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args;
    args.push_back(argv[0]);
    args.push_back(interleave);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    if (fs::is_empty(benchDir(), ec)) fs::remove(benchDir(), ec);
    return 0;
}
