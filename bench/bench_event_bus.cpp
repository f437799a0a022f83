// Raising an event by name: the bus against a hand-written floor that does the same work and
// nothing else (the lookup through a small table keyed by the address of the name's characters,
// the check of the entry's key with the bus's own comparison, one indirect call per listener), and against a
// naive map of std::function lists copied per raise. The program ends with the bus's ratio to the floor at 0,
// 1 and 3 listeners.

#include "AllocCounter.h"
#include "Ratios.h"

#include "core/EventManager.h"
#include "platform/engine/Engine.h"
#include "platform/util/SameBytes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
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

// Floor: what any by-name bus has to do. The entry comes from a table of recent lookups keyed by
// the name's address (a miss hashes the name), its key is compared with the name, and each
// listener is one indirect call with the parameter. Kept out of line, as the bus's raise is.
struct Floor {
    struct Listener {
        Sink* owner;
        void (*call)(Sink*, const EventParam&);
    };
    using Map = std::unordered_map<std::string, std::vector<Listener>, Hash, std::equal_to<>>;
    struct Recent {
        const char* data = nullptr;
        Map::value_type* entry = nullptr;
    };
    Map map;
    std::array<Recent, 32> recent{};

    [[gnu::noinline]] void raise(std::string_view name, const EventParam& p) {
        Recent& r = recent[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % recent.size()];
        if (r.data != name.data() || !r.entry || r.entry->first.size() != name.size() ||
            !sameBytes(r.entry->first.data(), name.data(), name.size())) {
            auto it = map.find(name);
            if (it == map.end()) return;
            r = {name.data(), &*it};
        }
        for (const Listener& l : r.entry->second)
            l.call(l.owner, p);
    }
};

void BM_Floor(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    std::vector<Sink> sinks(static_cast<std::size_t>(listeners));
    Floor floor;
    for (auto name : kNames) {
        auto& v = floor.map[std::string(name)];
        for (auto& s : sinks)
            v.push_back({&s, [](Sink* owner, const EventParam& e) { owner->Handle(e); }});
    }
    EventParam p;
    p.ParamInt = 1;
    std::size_t i = 0;
    for (auto _ : state) {
        floor.raise(kNames[i++ & 3], p);
        benchmark::ClobberMemory();
    }
    long long total = 0;
    for (Sink& s : sinks)
        total += s.sum;
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_Floor)->Arg(0)->Arg(1)->Arg(3);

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

int main(int argc, char** argv) {
    return benchratio::main(argc, argv,
                            {{"bus/0 vs floor/0", "BM_Bus/0", "BM_Floor/0", 2.0},
                             {"bus/1 vs floor/1", "BM_Bus/1", "BM_Floor/1", 2.0},
                             {"bus/3 vs floor/3", "BM_Bus/3", "BM_Floor/3", 2.0},
                             {"naive/3 vs floor/3", "BM_Naive/3", "BM_Floor/3"}});
}
