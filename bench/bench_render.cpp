// What drawing a frame costs on this machine's GL (Mesa's software renderer under Xvfb, or off
// screen): the render system alone, after the frame's simulation, for an idle level-1 stage,
// for a level with mechanics, and with a fountain of 50,000 live grains. `allocs_per_frame`
// counts heap allocations of the whole program during the draws; `cpu_ms` is the CPU time of
// every thread of the program per frame (the driver's rasteriser threads included), which a
// loaded machine changes far less than the time on the clock. Needs a display or EGL:
//   xvfb-run -s "-screen 0 540x960x24" build/release/bench/bench_render

#include "AllocCounter.h"

#include "app/GameApp.h"
#include "core/LevelManager.h"
#include "look/GameLook.h"
#include "platform/backend/desktop/SdlWindow.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Screen.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace sb;

namespace {

// The render system is kept out of the engine, so the frame's simulation draws nothing and each
// iteration draws exactly one frame. Declared last, it goes (with its GL objects) before the
// window and its context.
struct Drawn {
    std::unique_ptr<GameApp> app;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<RenderSystem> render;
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

std::unique_ptr<Drawn> open(benchmark::State& state, int level) {
    auto d = std::make_unique<Drawn>();
    RunOptions o;
    o.headless = true;
    o.quiet = true;
    o.startLevel = level;
    o.adsProfile = "nofill";
    d->app = std::make_unique<GameApp>(o);
    std::string error;
    backend::WindowOptions wo;
    wo.hidden = true;
    wo.vsync = false;
    if (!d->app->boot(error) || !(d->window = SdlWindow::open(wo, error))) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    Engine& e = d->app->engine();
    d->render = std::make_unique<RenderSystem>(e);
    if (!d->render->init(error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    installGameLook(*d->render);
    const glm::ivec2 ds = d->window->drawableSize();
    const Rect view = RenderSystem::letterbox(ds.x, ds.y);
    Screen::of(e).width = view.width;
    Screen::of(e).height = view.height;
    d->render->setTarget(ds.x, ds.y, view);
    for (int i = 0; i < 180; ++i)
        d->app->frame(Engine::kHeadlessStep);
    return d;
}

// Frames of the game with their draws; only the draws are timed and counted.
void drawFrames(benchmark::State& state, Drawn& d) {
    // A few drawn frames first: the first one builds the text cache, the icon atlas and the
    // painters' buffers.
    for (int i = 0; i < 5; ++i) {
        d.app->frame(Engine::kHeadlessStep);
        d.render->render();
        d.window->swap();
    }
    long long allocs = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        d.app->frame(Engine::kHeadlessStep);
        const long long before = benchalloc::count.load();
        const double cpuBefore = cpuSeconds();
        state.ResumeTiming();
        d.render->render();
        d.window->swap();
        allocs += benchalloc::count.load() - before;
        cpu += cpuSeconds() - cpuBefore;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawIdleLevel1(benchmark::State& state) {
    if (auto d = open(state, 1)) drawFrames(state, *d);
}
BENCHMARK(BM_DrawIdleLevel1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawMechanicsLevel20(benchmark::State& state) {
    if (auto d = open(state, 20)) drawFrames(state, *d);
}
BENCHMARK(BM_DrawMechanicsLevel20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fountain in front of the camera keeps 50,000 grains alive, as preview --particles does.
void BM_Draw50000Grains(benchmark::State& state) {
    auto d = open(state, 1);
    if (!d) return;
    GameObject& go = d->app->engine().world().createObject("StressSand");
    go.transform().setPosition({1.4f, 4.f, 0.f});
    auto& em = go.addComponent<ParticleEmitter>();
    em.maxParticles = 50000;
    em.startLifetime = 2.f;
    em.rateOverTime = 50000.f / em.startLifetime * 1.05f;
    em.startSpeed = 3.f;
    em.startSize = 0.035f;
    em.gravityModifier = 1.f;
    em.direction = {0.f, 1.f, 0.f};
    em.spread = 35.f;
    em.startColor = Color::rgb(0xF2C879);
    em.play();
    for (int i = 0; i < 150; ++i)
        d->app->frame(Engine::kHeadlessStep);
    drawFrames(state, *d);
    state.counters["grains"] = static_cast<double>(em.particleCount());
}
BENCHMARK(BM_Draw50000Grains)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
