// The local collection endpoint at scale, on this machine:
//
// BM_Ingest: 100 devices upload at once, each its own batches one after another (as the client
// does: one request in flight), each from its own loopback address (the collector counts
// connections per address). The batches are the simulated players' of tools/datagen, in the
// game's form bodies. Counters: events/s stored, batches/s.
//
// BM_DashboardSummary: the dashboard's /api/summary (everything the page shows) over a database
// of about 10 million events (116,000 simulated devices; made once by datagen and kept in the
// bench folder, about 7 GB), unfiltered, for one version, and for one week. Counter: seconds per
// answer.
//
// Files go to $SANDBAG_BENCH_DIR, or ./bench-collector-data by default.

#include "../tests/support/CollectorProcess.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "BenchDir.h"

namespace {

namespace fs = std::filesystem;

fs::path benchDir() {
    return bench::dataDir("bench-collector-data");
}

#if defined(SANDBAG_COLLECTOR_PATH) && defined(SANDBAG_DATAGEN_PATH)

// Runs the generator to its end and returns true only when it exits by itself with code 0; a
// failed spawn, a signal or any other code gives false. `args` is taken by value because `argv`
// holds pointers into its strings, which must stay put until the spawn.
bool runDatagen(std::vector<std::string> args) {
    args.insert(args.begin(), SANDBAG_DATAGEN_PATH);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code means something only after a normal exit, so WIFEXITED is tested first.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// libcurl takes any return value other than the full byte count as a write error and aborts the
// transfer. Without a callback it would print each response to stdout.
std::size_t discard(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}

void BM_Ingest(benchmark::State& state) {
    constexpr int kDevices = 100;
    const fs::path dir = benchDir() / "ingest";
    fs::create_directories(dir);
    const fs::path wire = dir / "bodies.txt";
    // The bodies are generated once and reused by later runs; after changing these arguments,
    // delete the file, or the old bodies are sent again.
    if (!fs::exists(wire) && !runDatagen({"--wire", wire.string(), "--devices", "2000", "--seed", "3"})) {
        state.SkipWithError("datagen failed");
        return;
    }
    std::vector<std::string> bodies;
    std::size_t events = 0;
    {
        std::ifstream in(wire);
        for (std::string line; std::getline(in, line);) {
            // Each event of a body begins with its "type": %7B%22type%22.
            for (std::size_t at = 0; (at = line.find("%7B%22type%22", at)) != std::string::npos; ++at)
                ++events;
            bodies.push_back(std::move(line));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        // SQLite's -wal and -shm files belong to the database beside them, so all three go
        // together. Each iteration then starts empty and the count at the end covers this run
        // alone.
        fs::remove(dir / "events.sqlite");
        fs::remove(dir / "events.sqlite-wal");
        fs::remove(dir / "events.sqlite-shm");
        sb::Collector collector(dir / "events.sqlite");
        const std::string url = collector.url();
        std::atomic<std::size_t> failed{0};
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> devices;
        for (int d = 0; d < kDevices; ++d) {
            devices.emplace_back([&, d] {
                CURL* easy = curl_easy_init();
                // The last part of the address runs from 10 for device 0 to 109 for device 99.
                const std::string from = "127.0.0." + std::to_string(10 + d);
                curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
                curl_easy_setopt(easy, CURLOPT_INTERFACE, from.c_str());
                // Keeps a proxy set in the environment out of the loopback traffic.
                curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
                curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
                // An empty "Expect:" removes the header; with it, libcurl may hold back a larger
                // body while it waits for the server's go-ahead, and that wait would be measured.
                curl_slist* headers = curl_slist_append(nullptr, "Expect:");
                curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
                // Each device takes every 100th body: device 7 sends 7, 107, 207 and so on. The
                // shares don't overlap and `bodies` is only read, so the threads need no lock.
                for (std::size_t i = static_cast<std::size_t>(d); i < bodies.size(); i += kDevices) {
                    // libcurl keeps this pointer without copying the text, so `bodies` must
                    // outlive the request. The handle is reused, which lets a device keep its
                    // connection between batches.
                    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodies[i].c_str());
                    long status = 0;
                    if (curl_easy_perform(easy) == CURLE_OK)
                        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                    // `status` is still 0 after a transport error, so this counts both those and
                    // refusals by the server.
                    if (status != 200) ++failed;
                }
                curl_slist_free_all(headers);
                curl_easy_cleanup(easy);
            });
        }
        // All threads must be done before the clock is read and before `failed` and the database
        // are final.
        for (auto& t : devices)
            t.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        // The rate rests on the rows found in the database, not on what was sent; compare "stored"
        // with "events" to see a shortfall.
        const double stored =
            std::stod(sb::column(dir / "events.sqlite", "SELECT count(*) FROM events").front());
        state.counters["events"] = static_cast<double>(events);
        state.counters["stored"] = stored;
        state.counters["failed_batches"] = static_cast<double>(failed.load());
        state.counters["events_per_s"] = stored / seconds;
        state.counters["batches_per_s"] = static_cast<double>(bodies.size() - failed.load()) / seconds;
        state.ResumeTiming();
    }
}
// One iteration sends the whole set. Real time is used because the work happens in other threads
// and in the collector, which the main thread's CPU time would miss.
BENCHMARK(BM_Ingest)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Returns the body of a 200 answer and an empty string for anything else, so callers can treat
// empty as failure. Each call opens its own connection, which is part of the measured time.
std::string get(const std::string& url, const std::string& token) {
    std::string body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    const std::string auth = "Authorization: Bearer " + token;
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // The + turns the lambda into a plain function pointer; curl_easy_setopt is variadic and would
    // otherwise receive the closure object. The body may arrive in several pieces, hence the
    // append.
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t n, void* out) {
            static_cast<std::string*>(out)->append(data, size * n);
            return size * n;
        });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(easy) == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return status == 200 ? body : std::string();
}

void BM_DashboardSummary(benchmark::State& state) {
    const char* devices = std::getenv("SANDBAG_BENCH_DEVICES"); // 116000: about 10 million events
    const std::string count = devices ? devices : "116000";
    const fs::path dir = benchDir() / "dashboard";
    fs::create_directories(dir);
    // The device count is part of the name, so databases of different sizes lie side by side and a
    // changed count doesn't pick up an old one.
    const fs::path db = dir / ("players-" + count + ".sqlite");
    if (!fs::exists(db) && !runDatagen({"--db", db.string(), "--devices", count, "--seed", "11"})) {
        state.SkipWithError("datagen failed");
        return;
    }
    sb::Collector collector(db);
    const std::string token = collector.token();
    const std::string base = "http://127.0.0.1:" + std::to_string(collector.port()) + "/api/summary";
    const char* queries[] = {"", "?version=1.5.0", "?from=2026-12-10&to=2026-12-16"};
    // The benchmark's argument indexes `queries`, so the DenseRange in the registration must match
    // the array's length.
    const std::string query = queries[state.range(0)];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string body = get(base + query, token);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (body.empty()) {
            state.SkipWithError("the summary failed");
            return;
        }
        state.counters["seconds"] = seconds;
        // Queried after `seconds` is taken, so it doesn't enter that counter. The greatest id
        // equals the number of events as long as the ids run from 1 without gaps.
        state.counters["events"] = std::stod(sb::column(db, "SELECT max(id) FROM events").front());
    }
    state.SetLabel(query.empty() ? "all" : query);
}
BENCHMARK(BM_DashboardSummary)->DenseRange(0, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

#endif

} // namespace

BENCHMARK_MAIN();
