// What a frame of the shipped game costs when nothing happens: the headless game as the runner
// builds it (every type registered, the runner's raise observer installed), booted into level 1
// and left alone until it settles. `allocs_per_frame` counts heap allocations of the whole
// program over the timed frames. The same frame without the observer is the reference: the
// program ends with the ratio of the two (what counting and tracing raises costs a frame). Also
// the main-camera lookup that every knife drag, press and desktop frame makes.

#include "AllocCounter.h"
#include "Ratios.h"

#include "app/GameApp.h"
#include "core/EventManager.h"
#include "platform/camera/Camera.h"

#include <benchmark/benchmark.h>

using namespace sb;

namespace {

std::unique_ptr<GameApp> idleLevel1(benchmark::State& state) {
    RunOptions o;
    o.headless = true;
    o.quiet = true;
    o.startLevel = 1;
    auto app = std::make_unique<GameApp>(o);
    std::string error;
    if (!app->boot(error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    // Boot hands over to "Main"; three seconds let the intro moves and first-frame work end.
    for (int i = 0; i < 180; ++i)
        app->frame(Engine::kHeadlessStep);
    if (app->engine().world().activeSceneName() != "Main") {
        state.SkipWithError("the game did not reach Main");
        return nullptr;
    }
    return app;
}

void idleFrames(benchmark::State& state, bool observed) {
    auto app = idleLevel1(state);
    if (!app) return;
    if (!observed) EventManager::SetRaiseObserver({});
    const long long before = benchalloc::count.load();
    for (auto _ : state)
        app->frame(Engine::kHeadlessStep);
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(benchalloc::count.load() - before), benchmark::Counter::kAvgIterations);
    state.counters["objects"] = static_cast<double>(app->engine().world().objectCount());
}

void BM_IdleFrameLevel1(benchmark::State& state) {
    idleFrames(state, true);
}
BENCHMARK(BM_IdleFrameLevel1);

void BM_IdleFrameLevel1Unobserved(benchmark::State& state) {
    idleFrames(state, false);
}
BENCHMARK(BM_IdleFrameLevel1Unobserved);

void BM_MainCamera(benchmark::State& state) {
    auto app = idleLevel1(state);
    if (!app) return;
    Engine& e = app->engine();
    const long long before = benchalloc::count.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Camera::main(e));
    state.counters["allocs_per_call"] = benchmark::Counter(
        static_cast<double>(benchalloc::count.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MainCamera);

} // namespace

int main(int argc, char** argv) {
    return benchratio::main(argc, argv,
                            {{"idle frame with the runner's observer vs without", "BM_IdleFrameLevel1",
                              "BM_IdleFrameLevel1Unobserved", 1.05}});
}
