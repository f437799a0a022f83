// What drawing a frame costs on this machine's GL (Mesa's software renderer under Xvfb, or off
// screen): the render system alone, after the frame's simulation, for an idle level-1 stage,
// for a level with mechanics, and with a fountain of 50,000 live grains. `allocs_per_frame`
// counts heap allocations of the whole program during the draws. Needs a display or EGL:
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

using namespace sb;

namespace {

struct Drawn {
    std::unique_ptr<GameApp> app;
    std::unique_ptr<SdlWindow> window;
    RenderSystem* render = nullptr;
    ~Drawn() {
        if (render) render->renderer().release();
    }
};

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
    d->render = &e.addSystem(std::make_unique<RenderSystem>(e));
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
    long long allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.app->frame(Engine::kHeadlessStep);
        const long long before = benchalloc::count.load();
        state.ResumeTiming();
        d.render->render();
        d.window->swap();
        allocs += benchalloc::count.load() - before;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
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
