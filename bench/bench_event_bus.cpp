// Raising an event by name: the bus against a hand-written floor (one transparent-hash
// lookup by string_view plus direct calls) and against a naive map of std::function lists
// copied per raise.

#include "AllocCounter.h"

#include "core/EventManager.h"
#include "platform/engine/Engine.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

using namespace sb;

namespace {

struct Sink : Component {
    long long sum = 0;
    void Handle(EventParam p) { sum += p.ParamInt; }
};

// The event names a frame raises, so lookups are not all the same bucket.
const std::string_view kNames[] = {EventName::SandAmountChanged, EventName::KnifeHearts,
                                   EventName::BucketIsEmpty, EventName::CandyActive};

// Listeners and raises go through static calls of EventManager, so the bus component added to this
// engine's world must exist before the first AddListener.
void BM_Bus(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    Engine engine(Engine::Options{});
    engine.world().createObject("bus").addComponent<EventManager>();
    std::vector<Sink*> sinks;
    for (int i = 0; i < listeners; ++i)
        sinks.push_back(&engine.world().createObject("s").addComponent<Sink>());
    // Each sink listens to all four names, so a raise reaches the same number of handlers
    // whichever name is picked.
    for (auto name : kNames) {
        for (Sink* s : sinks)
            EventManager::AddListener(name, s, &Sink::Handle);
    }
    EventParam p;
    p.ParamInt = 1;
    EventManager::TriggerEvent(kNames[0], p); // the first access finds the bus and makes its map
    // Read after the warm-up raise, so set-up allocations stay out of the count.
    const long long before = benchalloc::count.load();
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask cycles through the four names without a division: i = 5 gives 5 & 3 = 1. It
        // works only while kNames holds a power of two.
        EventManager::TriggerEvent(kNames[i++ & 3], p);
    }
    // A total for the whole run, not per raise. The right side is evaluated first, so the
    // counter's own map entry is not counted.
    state.counters["allocs"] = static_cast<double>(benchalloc::count.load() - before);
    long long total = 0;
    for (Sink* s : sinks)
        total += s->sum;
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_Bus)->Arg(0)->Arg(1)->Arg(3);

// Together with std::equal_to<>, is_transparent lets find() take a string_view without building a
// std::string key.
struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Floor: the lookup and the calls, nothing else.
void BM_Baseline(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    // Sized once and never grown, because the map keeps pointers to the elements.
    std::vector<Sink> sinks(static_cast<std::size_t>(listeners));
    std::unordered_map<std::string, std::vector<Sink*>, Hash, std::equal_to<>> map;
    for (auto name : kNames) {
        // Makes the entry even with no listeners, so the unchecked find() below always succeeds.
        auto& v = map[std::string(name)];
        for (auto& s : sinks)
            v.push_back(&s);
    }
    EventParam p;
    p.ParamInt = 1;
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(kNames[i++ & 3]);
        for (Sink* s : it->second)
            s->Handle(p);
        // Makes the compiler store the sums in each pass instead of merging additions across
        // passes.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline)->Arg(0)->Arg(1)->Arg(3);

void BM_Naive(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    std::vector<Sink> sinks(static_cast<std::size_t>(listeners));
    std::map<std::string, std::vector<std::function<void(EventParam)>>> map;
    for (auto name : kNames) {
        auto& v = map[std::string(name)];
        for (auto& s : sinks)
            v.push_back([&s](EventParam e) { s.Handle(e); });
    }
    EventParam p;
    p.ParamInt = 1;
    const long long before = benchalloc::count.load();
    std::size_t i = 0;
    for (auto _ : state) {
        // This map's default comparison takes only std::string, so each raise builds a key.
        auto it = map.find(std::string(kNames[i++ & 3]));
        // Copies every std::function in the list; with no listeners the copy is empty.
        const auto copy = it->second;
        for (const auto& f : copy)
            f(p);
    }
    state.counters["allocs"] = static_cast<double>(benchalloc::count.load() - before);
}
BENCHMARK(BM_Naive)->Arg(0)->Arg(1)->Arg(3);

} // namespace

BENCHMARK_MAIN();
