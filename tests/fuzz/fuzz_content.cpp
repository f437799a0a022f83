// libFuzzer target for the content loader. The input is one designer file: its first byte picks
// what it is read as (a level record, an object template, a scene, or a template that is then
// placed in the world and run for a few frames), the rest is the file's text. References in it
// resolve against a copy of the shipped content.

#include "app/GameTypes.h"
#include "core/LevelConfig.h"
#include "platform/engine/Engine.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Fixture {
    fs::path dir;
    std::unique_ptr<sb::Engine> engine;

    Fixture() {
        dir = fs::temp_directory_path() / ("sandbag-fuzz-content-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::copy(SANDBAG_CONTENT_DIR, dir, fs::copy_options::recursive);
        fs::create_directories(dir / "resources" / "fuzz");
        fs::create_directories(dir / "templates" / "fuzz");
        sb::Engine::Options o;
        o.contentDir = dir;
        o.headless = true;
        engine = std::make_unique<sb::Engine>(o);
        sb::registerAllTypes(engine->registry());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void put(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Fixture& f = fixture();
    sb::Engine& e = *f.engine;
    const int kind = data[0] % 4;
    ++data;
    --size;
    e.resources().clearCache();
    e.log().clearRecent();
    switch (kind) {
    case 0:
        put(f.dir / "resources" / "fuzz" / "input.json", data, size);
        (void)e.resources().load<sb::LevelConfig>("fuzz/input");
        break;
    case 1:
        put(f.dir / "templates" / "fuzz" / "input.json", data, size);
        (void)e.resources().loadTemplate("fuzz/input");
        break;
    case 2:
        put(f.dir / "scenes" / "FuzzInput.json", data, size);
        (void)e.resources().loadScene("FuzzInput");
        break;
    default: {
        put(f.dir / "templates" / "fuzz" / "input.json", data, size);
        if (auto prefab = e.resources().loadTemplate("fuzz/input")) {
            sb::GameObject& go = e.world().instantiate(*prefab);
            for (int i = 0; i < 3; ++i)
                e.frame(sb::Engine::kHeadlessStep);
            e.world().destroy(go);
            e.frame(sb::Engine::kHeadlessStep);
        }
        e.world().clear();
        break;
    }
    }
    return 0;
}
