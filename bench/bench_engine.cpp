// Frame loop and instance costs of the engine: one frame of an empty world, and creating and
// destroying an instance of a 50-object template.

#include "AllocCounter.h"

#include "platform/content/Prefab.h"
#include "platform/content/Registration.h"
#include "platform/engine/Engine.h"
#include "platform/scene/Ref.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace sb;
namespace fs = std::filesystem;

namespace {

struct Mover : Component {
    float speed = 1.f;
    ObjRef target;
    void onFrame() override {
        auto p = transform().localPosition();
        p.x += speed * 1e-3f;
        transform().setLocalPosition(p);
    }
};

void BM_EmptyFrame(benchmark::State& state) {
    Engine engine(Engine::Options{});
    engine.runFrames(2);
    for (auto _ : state)
        engine.frame(Engine::kHeadlessStep);
}
BENCHMARK(BM_EmptyFrame);

// Components without frame or physics-step hooks (data holders, colliders, UI pieces): a frame
// should not pay for them.
struct Inert : Component {
    int value = 0;
};

void BM_FrameInertComponents(benchmark::State& state) {
    Engine engine(Engine::Options{});
    for (int i = 0; i < state.range(0); ++i)
        engine.world().createObject("inert").addComponent<Inert>();
    engine.runFrames(2);
    for (auto _ : state)
        engine.frame(Engine::kHeadlessStep);
    state.counters["components"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FrameInertComponents)->Arg(0)->Arg(200);

// World pose of the leaf of a chain of 6 objects that do not move between reads.
void BM_WorldPoseDepth6(benchmark::State& state) {
    Engine engine(Engine::Options{});
    Transform* t = nullptr;
    for (int i = 0; i < 6; ++i) {
        t = &engine.world().createObject("link", t).transform();
        t->setLocalPosition({1.f, 0.5f, 0.f});
        t->setLocalEulerAngles({0.f, 0.f, 10.f});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->position());
        benchmark::DoNotOptimize(t->rotation());
    }
}
BENCHMARK(BM_WorldPoseDepth6);

fs::path makeContent() {
    const fs::path dir =
        fs::temp_directory_path() / ("sandbag-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "templates");
    fs::create_directories(dir / "scenes");
    // A root with 7 children of 6 grandchildren each and one component per object.
    std::ofstream out(dir / "templates" / "fifty.json");
    out << R"({"name": "Root", "components": [{"type": "Mover"}], "children": [)";
    for (int c = 0; c < 7; ++c) {
        out << (c ? "," : "") << R"({"name": "C)" << c
            << R"(", "components": [{"type": "Mover", "target": "."}], "children": [)";
        for (int g = 0; g < 6; ++g) {
            out << (g ? "," : "") << R"({"name": "G)" << g
                << R"(", "components": [{"type": "Mover", "speed": 2, "target": "C)" << c << R"("}]})";
        }
        out << "]}";
    }
    out << "]}";
    return dir;
}

void BM_Instance50(benchmark::State& state) {
    const fs::path dir = makeContent();
    Engine::Options o;
    o.contentDir = dir;
    Engine engine(o);
    engine.registry().component<Mover>("Mover").field("speed", &Mover::speed).field("target", &Mover::target);
    auto prefab = engine.resources().loadTemplate("fifty");
    if (!prefab) {
        state.SkipWithError("template did not load");
        return;
    }
    for (auto _ : state) {
        GameObject& go = engine.world().instantiate(*prefab, glm::vec3(0.f), glm::quat(1, 0, 0, 0));
        engine.world().destroy(go);
        engine.world().endOfFrame();
    }
    state.counters["objects"] = 50;
    fs::remove_all(dir);
}
BENCHMARK(BM_Instance50);

} // namespace

BENCHMARK_MAIN();
