// Cost of recording one analytics event (eight default keys, two A/B groups, two user
// properties, three parameters) against two references:
//   Baseline      the same bytes appended by hand into a reused buffer (memcpy of the key texts,
//                 std::to_chars for numbers), copied once into the event text: the floor for
//                 any writer;
//   BaselineKept  the baseline plus what recording needs besides bytes: the clock read, the
//                 log's lock, the text kept in the log until a batch takes it;
//   Naive         the same document built as an nlohmann::ordered_json tree per event and dumped.
// Measured: EventDocument (a document of the 15 keys built per event), Writer (the client's
// writer over its kept members), Client (Analytics::LogEvent end to end, uploads accepted now
// and then) and ClientJournaled (the same with a data folder). The goal is at most twice the
// baseline; the client reuses the texts of accepted uploads, so it allocates nothing per event
// (the "allocs/event" counter). Each reports the fastest repetition as "_min" as well. Saving and loading an
// event log and building the upload batch are measured at three sizes to show they are linear, next to a
// plain write of the same bytes.
//
// File benchmarks count wall time, since the disk is what they measure.
// Files go to $SANDBAG_BENCH_DIR, or ./bench-analytics-data by default; keep it on the disk the
// game's data folder would use (a tmpfs makes every sync free).

#include "AllocCounter.h"
#include "BenchDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "analytics/Analytics.h"
#include "analytics/AnalyticsClient.h"
#include "analytics/EventDocument.h"
#include "analytics/EventJournal.h"
#include "analytics/EventLogStore.h"
#include "platform/engine/Engine.h"
#include "platform/serial/BinarySerializer.h"
#include "platform/time/Clock.h"

namespace {

namespace fs = std::filesystem;

fs::path benchDir() {
    return bench::dataDir("bench-analytics-data");
}

constexpr std::int64_t kTime = 1766480000000;

// The fastest of the repetitions: on a shared machine the others measure the neighbours too.
double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Keys and texts come with their sizes, as they do from the client's maps.
void recordWithDocument(sb::EventDocument& doc, std::int64_t time) {
    using namespace std::string_view_literals;
    doc.clear();
    doc.set("type"sv, "level_success"sv);
    doc.set("time"sv, time);
    doc.set("sid"sv, "5f2b9c0e7d1a4e3f8b6c2a9d0e1f3a4b"sv);
    doc.set("app_id"sv, "com.example.sandbag"sv);
    doc.set("version"sv, "1.4.2"sv);
    doc.set("os"sv, "android"sv);
    doc.set("os_version"sv, std::int32_t{34});
    doc.set("udid"sv, "8e1f0c4a-2b3d-4e5f-9a6b-7c8d9e0f1a2b"sv);
    doc.set("ab_knife_speed"sv, std::int32_t{1});
    doc.set("ab_ad_interval"sv, std::int32_t{0});
    doc.set("user_id"sv, "player-000123"sv);
    doc.set("idfa"sv, "00000000-0000-0000-0000-000000000000"sv);
    doc.set("level_id"sv, "7001"sv);
    doc.set("level_duration"sv, std::int32_t{48});
    doc.set("fill"sv, 0.99f);
}

template <std::size_t N>
void put(std::string& out, const char (&literal)[N]) {
    const std::size_t at = out.size();
    out.resize(at + N - 1);
    std::memcpy(out.data() + at, literal, N - 1);
}

template <class T>
void putNumber(std::string& out, T value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The floor: no key lookup, no escaping check, no writer state; only the bytes.
void recordBaseline(std::string& out, std::int64_t time) {
    out.clear();
    put(out, R"({"type":"level_success","time":)");
    putNumber(out, time);
    put(out, R"(,"sid":"5f2b9c0e7d1a4e3f8b6c2a9d0e1f3a4b","app_id":"com.example.sandbag","version":"1.4.2",)"
             R"("os":"android","os_version":)");
    putNumber(out, 34);
    put(out, R"(,"udid":"8e1f0c4a-2b3d-4e5f-9a6b-7c8d9e0f1a2b","ab_knife_speed":)");
    putNumber(out, 1);
    put(out, R"(,"ab_ad_interval":)");
    putNumber(out, 0);
    put(out, R"(,"user_id":"player-000123","idfa":"00000000-0000-0000-0000-000000000000","level_id":"7001",)"
             R"("level_duration":)");
    putNumber(out, 48);
    put(out, R"(,"fill":)");
    putNumber(out, 0.99f);
    out.push_back('}');
}

std::string recordNaive(std::int64_t time) {
    nlohmann::ordered_json j;
    j["type"] = "level_success";
    j["time"] = time;
    j["sid"] = "5f2b9c0e7d1a4e3f8b6c2a9d0e1f3a4b";
    j["app_id"] = "com.example.sandbag";
    j["version"] = "1.4.2";
    j["os"] = "android";
    j["os_version"] = 34;
    j["udid"] = "8e1f0c4a-2b3d-4e5f-9a6b-7c8d9e0f1a2b";
    j["ab_knife_speed"] = 1;
    j["ab_ad_interval"] = 0;
    j["user_id"] = "player-000123";
    j["idfa"] = "00000000-0000-0000-0000-000000000000";
    j["level_id"] = "7001";
    j["level_duration"] = 48;
    j["fill"] = 0.99f;
    return j.dump();
}

void reportAllocations(benchmark::State& state, long long before) {
    state.counters["allocs/event"] = benchmark::Counter(
        static_cast<double>(benchalloc::count.load() - before) / static_cast<double>(state.iterations()));
}

void BM_RecordEvent_EventDocument(benchmark::State& state) {
    sb::EventDocument doc;
    recordWithDocument(doc, kTime);
    {
        std::string baseline;
        recordBaseline(baseline, kTime);
        if (doc.json() != baseline) {
            state.SkipWithError("the writer and the baseline disagree");
            return;
        }
    }
    std::int64_t time = kTime;
    std::size_t bytes = 0;
    const long long before = benchalloc::count.load();
    for (auto _ : state) {
        recordWithDocument(doc, ++time);
        std::string text = doc.toJson();
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    reportAllocations(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RecordEvent_EventDocument)->ComputeStatistics("min", fastest);

void BM_RecordEvent_Baseline(benchmark::State& state) {
    std::string buffer;
    recordBaseline(buffer, kTime);
    std::int64_t time = kTime;
    std::size_t bytes = 0;
    const long long before = benchalloc::count.load();
    for (auto _ : state) {
        recordBaseline(buffer, ++time);
        std::string text(buffer);
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    reportAllocations(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RecordEvent_Baseline)->ComputeStatistics("min", fastest);

void BM_RecordEvent_NaiveOrderedJson(benchmark::State& state) {
    std::int64_t time = kTime;
    std::size_t bytes = 0;
    const long long before = benchalloc::count.load();
    for (auto _ : state) {
        std::string text = recordNaive(++time);
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    reportAllocations(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RecordEvent_NaiveOrderedJson)->ComputeStatistics("min", fastest);

// The baseline with the bookkeeping every recorder does besides writing bytes, as the client
// does it: read the event clock, take the log's lock, keep the text in the log until it is
// taken (here every 16 events, as an upload takes a batch).
void BM_RecordEvent_BaselineKept(benchmark::State& state) {
    const sb::Clock clock; // the event clock the client reads
    std::string buffer;
    std::vector<std::string> log;
    std::recursive_mutex lock;
    std::size_t n = 0;
    const long long before = benchalloc::count.load();
    for (auto _ : state) {
        const auto now = clock.nowUnixMillisCoarse();
        recordBaseline(buffer, now);
        std::lock_guard<std::recursive_mutex> guard(lock);
        log.emplace_back(buffer);
        if (++n % 16 == 0) {
            std::vector<std::string> taken = std::move(log);
            log.clear();
            log.reserve(taken.size());
            benchmark::DoNotOptimize(taken);
        }
    }
    reportAllocations(state, before + static_cast<long long>(n / 16));
}
BENCHMARK(BM_RecordEvent_BaselineKept)->ComputeStatistics("min", fastest);

// Builds the client as the game does, with two A/B tests and two user properties, and returns the
// three parameters of the caller that the recording benchmarks pass with each event.
sb::ValueMap startClient(sb::Engine& engine) {
    engine.settings().setFloat("abr_knife_speed", 0.25f);
    engine.settings().setFloat("abr_ad_interval", 0.75f);
    auto tests = std::make_shared<std::vector<sb::ABTest>>();
    tests->emplace_back(0.5f, "knife_speed", 2);
    tests->emplace_back(0.5f, "ad_interval", 2);
    sb::AnalyticsBuilder& builder = sb::Analytics::Builder();
    builder.settings.BundleIdentifier = "com.example.sandbag";
    builder.settings.BundleVersion = "1.4.2";
    builder.settings.DeviceIdentifier = "8e1f0c4a-2b3d-4e5f-9a6b-7c8d9e0f1a2b";
    builder.settings.EnableAppLogHandling = false;
    sb::Analytics::SetEndpointBaseUrl("");
    builder.SetAbTests(tests).Build();
    sb::Analytics::SetUserID("player-000123");
    sb::Analytics::SetUserProperty("idfa", std::string("00000000-0000-0000-0000-000000000000"));
    sb::ValueMap parameters;
    parameters.set("level_id", std::string("7001"));
    parameters.set("level_duration", std::int32_t{48});
    parameters.set("fill", 0.99f);
    return parameters;
}

// What an upload the endpoint accepts does to the log: the oldest events go out as a batch and
// leave it, and their texts' memory is kept for the events that follow.
void uploadAccepted() {
    sb::client::AnalyticsClient::current().store.with([](sb::EventLogStore& log) {
        log.takeBatch(sb::Analytics::kBatchMaxEvents, sb::Analytics::kBatchMaxBodyBytes);
        log.batchAccepted();
    });
}

// The same event through the client itself: the 8 default keys, two A/B groups, two user
// properties and three parameters of the caller, recorded into the event log.
void BM_RecordEvent_Client(benchmark::State& state) {
    sb::Engine engine(sb::Engine::Options{});
    const sb::ValueMap parameters = startClient(engine);
    sb::Analytics::TakeEventLog();
    sb::Analytics::LogEvent("level_success", parameters); // warms the kept parts
    sb::Analytics::TakeEventLog();
    std::size_t n = 0;
    const long long before = benchalloc::count.load();
    for (auto _ : state) {
        sb::Analytics::LogEvent("level_success", parameters);
        // Every 256 events an upload is accepted (untimed: sizing and sending the batch are the
        // upload's work, not the recording's).
        if (++n % 256 == 0) {
            state.PauseTiming();
            uploadAccepted();
            state.ResumeTiming();
        }
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_RecordEvent_Client)->ComputeStatistics("min", fastest);

// The same, with a data folder: each event also gets its journal record, which the end of the
// frame writes from the log. An upload is accepted every 256 events and a frame ends every
// `range(0)` events (both untimed: the journal's write and sync are what BM_JournalFrame
// measures). The frame's data sync puts the thread to sleep, and the events after it run on
// caches that others have used meanwhile: ClientAfterSleep shows that cost without a journal.
// Records events with an upload accepted every 256 and a frame ended every `range(0)` (both
// untimed); `frameEnded` runs after each frame.
template <class AfterFrame>
void recordAcrossFrames(benchmark::State& state, sb::Engine& engine, AfterFrame frameEnded) {
    const sb::ValueMap parameters = startClient(engine);
    sb::Analytics::LogEvent("level_success", parameters);
    engine.frame(sb::Engine::kHeadlessStep);
    sb::Analytics::TakeEventLog();
    const auto eventsPerFrame = static_cast<std::size_t>(state.range(0));
    std::size_t n = 0;
    for (auto _ : state) {
        sb::Analytics::LogEvent("level_success", parameters);
        if (++n % 256 == 0) {
            state.PauseTiming();
            if (n % eventsPerFrame == 0) {
                engine.frame(sb::Engine::kHeadlessStep);
                frameEnded();
            }
            uploadAccepted();
            state.ResumeTiming();
        }
    }
}

void BM_RecordEvent_ClientJournaled(benchmark::State& state) {
    const fs::path data = benchDir() / "journaled";
    fs::remove_all(data);
    fs::create_directories(data);
    sb::Engine::Options options;
    options.dataDir = data;
    sb::Engine engine(options);
    recordAcrossFrames(state, engine, [] {});
    engine.quit();
}
BENCHMARK(BM_RecordEvent_ClientJournaled)->Arg(256)->Arg(4096)->ComputeStatistics("min", fastest);

// The control for ClientJournaled: no data folder, the same untimed frames and uploads, and a
// 200 us sleep (what the frame's sync takes) at the end of each frame.
void BM_RecordEvent_ClientAfterSleep(benchmark::State& state) {
    sb::Engine engine(sb::Engine::Options{});
    recordAcrossFrames(state, engine, [] { usleep(200); });
}
BENCHMARK(BM_RecordEvent_ClientAfterSleep)->Arg(256)->Arg(4096)->ComputeStatistics("min", fastest);

// What the journal costs at the end of a frame that recorded this many events (one write and
// one data sync; nothing at all for a frame without events), on the disk of $SANDBAG_BENCH_DIR.
void BM_JournalFrame(benchmark::State& state) {
    const fs::path data = benchDir() / "journal-frame";
    fs::remove_all(data);
    fs::create_directories(data);
    sb::EventLogStore store;
    store.load(data);
    std::string text;
    recordBaseline(text, kTime);
    const auto events = static_cast<int>(state.range(0));
    long long frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < events; ++i)
            store.record(text);
        store.endFrame();
        // The log is emptied now and then, as uploads do (a frame without events has nothing to
        // empty, and a save per 64 of its nanosecond frames would make the run last for hours).
        if (events > 0 && ++frames % 64 == 0) {
            state.PauseTiming();
            store.takeBatch(1u << 20, std::size_t{1} << 40);
            store.batchAccepted();
            store.save();
            state.ResumeTiming();
        }
    }
    state.counters["events/frame"] = static_cast<double>(events);
}
BENCHMARK(BM_JournalFrame)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The journal's share of recording one event: the record copied into the frame's pending bytes
// (the write, the checksums and the sync come at the end of the frame, in BM_JournalFrame).
void BM_JournalAppend(benchmark::State& state) {
    const fs::path data = benchDir() / "journal-append";
    fs::remove_all(data);
    fs::create_directories(data);
    std::string text;
    recordBaseline(text, kTime);
    sb::JournalFile journal;
    journal.reset(data / "tw_an_el5.journal", {});
    std::size_t n = 0;
    for (auto _ : state) {
        journal.append(sb::JournalOp::Append, 0, text);
        if (++n % 256 == 0) {
            state.PauseTiming();
            journal.reset(data / "tw_an_el5.journal", {}); // drops the records, keeps the buffer
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_JournalAppend);

// The writer the client records with, alone: the members that stay the same between events as
// ready text, the time and the caller's parameters converted.
void BM_RecordEvent_Writer(benchmark::State& state) {
    sb::EventDocument head, stable;
    head.set("type", "level_success");
    stable.set("sid", "5f2b9c0e7d1a4e3f8b6c2a9d0e1f3a4b");
    stable.set("app_id", "com.example.sandbag");
    stable.set("version", "1.4.2");
    stable.set("os", "android");
    stable.set("os_version", 34);
    stable.set("udid", "8e1f0c4a-2b3d-4e5f-9a6b-7c8d9e0f1a2b");
    stable.set("ab_knife_speed", 1);
    stable.set("ab_ad_interval", 0);
    stable.set("user_id", "player-000123");
    stable.set("idfa", "00000000-0000-0000-0000-000000000000");
    const std::string h(head.json().substr(1, head.json().size() - 2));
    const std::string st(stable.json().substr(1, stable.json().size() - 2));
    sb::ValueMap parameters;
    parameters.set("level_id", std::string("7001"));
    parameters.set("level_duration", std::int32_t{48});
    parameters.set("fill", 0.99f);
    sb::EventText out;
    std::int64_t time = kTime;
    for (auto _ : state) {
        out.start();
        out.members(h);
        out.member("time", sb::EventValue(++time));
        out.members(st);
        for (const auto& [k, v] : parameters)
            out.member(k, sb::EventValue(v));
        std::string text(out.finish());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RecordEvent_Writer)->ComputeStatistics("min", fastest);

std::vector<std::string> makeLog(std::size_t count) {
    sb::EventDocument doc;
    std::vector<std::string> log;
    log.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        recordWithDocument(doc, kTime + static_cast<std::int64_t>(i));
        log.push_back(doc.toJson());
    }
    return log;
}

void BM_SaveEventLog(benchmark::State& state) {
    const auto log = makeLog(static_cast<std::size_t>(state.range(0)));
    const fs::path path = benchDir() / "tw_an_el5";
    for (auto _ : state) {
        if (!sb::writeStringListFile(path, log)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sb::encodeStringList(log).size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveEventLog)
    ->UseRealTime()
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_LoadEventLog(benchmark::State& state) {
    const auto log = makeLog(static_cast<std::size_t>(state.range(0)));
    const fs::path path = benchDir() / "tw_an_el5";
    sb::writeStringListFile(path, log);
    for (auto _ : state) {
        auto loaded = sb::readStringListFile(path);
        if (loaded.value.size() != log.size()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sb::encodeStringList(log).size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadEventLog)
    ->UseRealTime()
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The same bytes written with one write() and a close, with and without making them durable.
void plainWrite(benchmark::State& state, bool sync) {
    const std::string bytes = sb::encodeStringList(makeLog(static_cast<std::size_t>(state.range(0))));
    const std::string path = (benchDir() / "plain").string();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("write failed");
        }
        if (sync) ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetComplexityN(state.range(0));
}
void BM_PlainFileWrite(benchmark::State& state) {
    plainWrite(state, false);
}
void BM_PlainFileWriteFsync(benchmark::State& state) {
    plainWrite(state, true);
}
BENCHMARK(BM_PlainFileWrite)
    ->UseRealTime()
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFileWriteFsync)
    ->UseRealTime()
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// In memory, to tell the encoding's own cost from the disk's.
void BM_EncodeEventLog(benchmark::State& state) {
    const auto log = makeLog(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string encoded = sb::encodeStringList(log);
        bytes += encoded.size();
        benchmark::DoNotOptimize(encoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EncodeEventLog)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_DecodeEventLog(benchmark::State& state) {
    const std::string encoded = sb::encodeStringList(makeLog(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        auto decoded = sb::decodeStringList(encoded);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeEventLog)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_BatchText(benchmark::State& state) {
    const auto log = makeLog(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string batch = sb::buildBatchText(log);
        bytes += batch.size();
        benchmark::DoNotOptimize(batch);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BatchText)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
