// What drawing a frame costs on this machine's GL (Mesa's software renderer under Xvfb, or off
// screen): the render system alone, after the frame's simulation, for an idle level-1 stage,
// for a level with mechanics, and with a fountain of 50,000 live grains. `allocs_per_frame`
// counts heap allocations of the whole program during the draws; `cpu_ms` is the CPU time of
// every thread of the program per frame (the driver's rasteriser threads included), which a
// loaded machine changes far less than the time on the clock. Needs a display or EGL:
//   xvfb-run -s "-screen 0 540x960x24" build/release/bench/bench_render

#include "AllocCounter.h"
#include "Ratios.h"

#include "app/GameApp.h"
#include "core/LevelManager.h"
#include "look/GameLook.h"
#include "platform/backend/desktop/SdlWindow.h"
#include "platform/image/PngWriter.h"
#include "platform/input/Screen.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/GameObject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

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

// Frames of the game with their draws; only the draws are timed and counted. With
// SANDBAG_BENCH_SHOTS set to a folder, the last frame drawn is written there as NAME.png.
void drawFrames(benchmark::State& state, Drawn& d, const char* name) {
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
    if (const char* shots = std::getenv("SANDBAG_BENCH_SHOTS")) {
        const auto px = d.render->renderer().readView();
        std::string error;
        const Rect view = RenderSystem::letterbox(d.window->drawableSize().x, d.window->drawableSize().y);
        writePng(std::filesystem::path(shots) / (std::string(name) + ".png"), static_cast<int>(view.width),
                 static_cast<int>(view.height), px, error);
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawIdleLevel1(benchmark::State& state) {
    if (auto d = open(state, 1)) drawFrames(state, *d, "idle");
}
BENCHMARK(BM_DrawIdleLevel1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawMechanicsLevel20(benchmark::State& state) {
    if (auto d = open(state, 20)) drawFrames(state, *d, "mechanics");
}
BENCHMARK(BM_DrawMechanicsLevel20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The heaviest pour: 20 streams of 2,500 grains each (the most a stream keeps once the knife
// cuts below the bag) pour from the bag's height over the stage, with the tear's speed, spread
// and grain size: 50,000 grains drawn the way the game draws a stream.
void BM_DrawHeaviestPour(benchmark::State& state) {
    auto d = open(state, 1);
    if (!d) return;
    std::vector<ParticleEmitter*> streams;
    for (int i = 0; i < 20; ++i) {
        GameObject& go = d->app->engine().world().createObject("PourSand");
        go.transform().setPosition(
            {0.4f + 0.1f * static_cast<float>(i), 3.2f + 0.05f * static_cast<float>(i % 5), 0.f});
        auto& em = go.addComponent<ParticleEmitter>();
        em.maxParticles = 2500;
        em.startLifetime = 2.5f;
        em.rateOverTime = 2500.f / em.startLifetime * 1.05f;
        em.startSpeed = 2.f;
        em.startSize = 0.035f;
        em.gravityModifier = 1.f;
        em.direction = {i % 2 ? 0.4f : -0.4f, -0.2f, 0.f};
        em.spread = 20.f;
        em.startColor = Color::rgb(0xF2C879);
        em.play();
        streams.push_back(&em);
    }
    for (int i = 0; i < 180; ++i)
        d->app->frame(Engine::kHeadlessStep);
    drawFrames(state, *d, "heaviest_pour");
    std::size_t grains = 0;
    for (const ParticleEmitter* em : streams)
        grains += em->particleCount();
    state.counters["grains"] = static_cast<double>(grains);
}
BENCHMARK(BM_DrawHeaviestPour)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preview tool's dots: a fountain in front of the camera keeps 50,000 grains alive, as
// preview --particles does.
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
    drawFrames(state, *d, "preview_dots");
    state.counters["grains"] = static_cast<double>(em.particleCount());
}
BENCHMARK(BM_Draw50000Grains)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return benchratio::main(argc, argv,
                            {{"heaviest pour vs the preview's dots (frame time)",
                              "BM_DrawHeaviestPour/real_time", "BM_Draw50000Grains/real_time", 0.0, "real"},
                             {"heaviest pour vs the preview's dots (cpu_ms)", "BM_DrawHeaviestPour/real_time",
                              "BM_Draw50000Grains/real_time", 0.0, "cpu_ms"}});
}
