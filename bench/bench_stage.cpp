// A whole stage on the headless game: "Main" with the real level 1, a scripted low cut that
// wins it, until the bucket reports the stage completed and the panel is up. The counter
// `x_real_time` is simulated game seconds per wall-clock second (the loop runs fixed 1/60 s
// frames as fast as it can); `game_s` is the game time one run needs.

#include "app/GameApp.h"
#include "core/EventManager.h"
#include "platform/camera/Camera.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>

using namespace sb;
namespace fs = std::filesystem;

namespace {

// The shipped content, with the camera move and the touch area's handler in "Main" when the
// scene does not have them yet.
fs::path contentCopy() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("sandbag-bench-stage-" + std::to_string(std::random_device{}()));
        fs::copy(SANDBAG_DEFAULT_CONTENT_DIR, d, fs::copy_options::recursive);
        const fs::path main = d / "scenes" / "Main.json";
        auto scene = nlohmann::json::parse(std::ifstream(main));
        auto ensure = [](nlohmann::json& object, const char* type) {
            for (const auto& c : object["components"])
                if (c.value("type", "") == type) return;
            object["components"].push_back({{"type", type}});
        };
        for (auto& o : scene["objects"]) {
            if (o.value("name", "") == "Main Camera") ensure(o, "CameraMovement");
            if (o.value("name", "") == "UICanvas") {
                for (auto& c : o["children"])
                    if (c.value("name", "") == "KnifeMovementImage") ensure(c, "PointerDrag");
            }
        }
        std::ofstream(main) << scene.dump();
        return d;
    }();
    return dir;
}

void BM_StageToCompletion(benchmark::State& state) {
    double gameSeconds = 0.0;
    for (auto _ : state) {
        RunOptions o;
        o.headless = true;
        o.quiet = true;
        o.contentDir = contentCopy();
        o.firstScene = "Main";
        GameApp app(o);
        std::string error;
        if (!app.boot(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Engine& e = app.engine();
        bool completed = false;
        EventManager::SetRaiseObserver([&](std::string_view name, const EventParam&) {
            if (name == EventName::LevelCompleted) completed = true;
        });
        const Camera* cam = Camera::main(e);
        auto screen = [cam](float x, float y) {
            const glm::vec3 s = cam->worldToScreenPoint({x, y, 0.f});
            return glm::vec2(s.x, s.y);
        };
        // Knife from rest (3.2, 3) down to 2.2, into the bag face at 1.6 and out again.
        std::vector<PointerEvent> gesture;
        gesture.push_back({PointerPhase::Down, 0, screen(3.2f, 3.f)});
        for (int k = 1; k <= 8; ++k)
            gesture.push_back({PointerPhase::Drag, 0, screen(3.2f, 3.f - 0.1f * static_cast<float>(k))});
        for (int k = 1; k <= 11; ++k)
            gesture.push_back({PointerPhase::Drag, 0, screen(3.2f - 0.1f * static_cast<float>(k), 2.2f)});
        for (int k = 1; k <= 11; ++k)
            gesture.push_back({PointerPhase::Drag, 0, screen(2.1f + 0.1f * static_cast<float>(k), 2.2f)});
        gesture.push_back({PointerPhase::Up, 0, screen(3.2f, 2.2f)});
        int frame = 0;
        int doneAt = -1;
        while (frame < 60 * 20 && (doneAt < 0 || frame < doneAt + 30)) {
            const int step = frame - 30; // start after half a second
            if (step >= 0 && step < static_cast<int>(gesture.size()))
                e.input().push(gesture[static_cast<std::size_t>(step)]);
            app.frame(Engine::kHeadlessStep);
            ++frame;
            if (completed && doneAt < 0) doneAt = frame;
        }
        EventManager::SetRaiseObserver({});
        if (!completed) {
            state.SkipWithError("the stage was not completed");
            return;
        }
        gameSeconds = e.time().time;
        state.counters["x_real_time"] =
            benchmark::Counter(gameSeconds, benchmark::Counter::kIsIterationInvariantRate);
    }
    state.counters["game_s"] = gameSeconds;
}
BENCHMARK(BM_StageToCompletion)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(contentCopy(), ec);
    return 0;
}
