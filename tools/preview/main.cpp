// preview: renders every stage of every level to a PNG, as the desktop game shows it after the
// stage has settled, so designers see their content without playing to it.
//
//   preview [--out DIR] [--content-dir DIR] [--frames N] [--level N]
//   preview --sheet FILE [--content-dir DIR] [--frames N] [--level N]   all stages on one PNG
//   preview --sheet FILE --worlds [--world-level K]   one stage per world of 20 levels
//   preview --ads [--out DIR]              the rewarded ad, the interstitial and the ad debugger
//   preview --particles N [--seconds S]   frame rate with N live sand grains, in a window
//
// Needs a display (a virtual one does: xvfb-run -s "-screen 0 540x960x24" preview).
#include "ContactSheet.h"
#include "LevelShow.h"
#include "app/GameApp.h"
#include "core/LevelManager.h"
#include "core/Worlds.h"
#include "look/GameLook.h"
#include "platform/admediation/AdMediation.h"
#include "platform/backend/desktop/SdlWindow.h"
#include "platform/image/PngWriter.h"
#include "platform/input/Screen.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/GameObject.h"

#include <SDL.h>
#include <stb_image.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>

namespace {

namespace fs = std::filesystem;

// What parse() fills in and Preview works from. One mode runs: particles above 0 wins, then ads,
// otherwise the stage pictures, which is what the defaults give.
struct Options {
    fs::path out = "preview";
    fs::path contentDir;
    fs::path sheet; // empty: one picture per stage
    // Frames run between loading a stage and taking its picture; 0 takes it with no frame run
    // after the load.
    int frames = 45;
    int level = 0;       // 0: every level
    bool worlds = false; // one stage per world: the first of its level `worldLevel`
    int worldLevel = 1;
    int particles = 0;
    double seconds = 5.0;
    bool ads = false;
    bool help = false;
};

constexpr const char* kUsage =
    "usage: preview [--out DIR] [--content-dir DIR] [--frames N] [--level N]\n"
    "       preview --sheet FILE [--content-dir DIR] [--frames N] [--level N]\n"
    "       preview --sheet FILE --worlds [--world-level K] [--content-dir DIR] [--frames N]\n"
    "       preview --ads [--out DIR]\n"
    "       preview --particles N [--seconds S] [--out DIR]\n"
    "       preview --compose FILE GROUP:LABEL:PNG...\n"
    "\n"
    "Renders what the desktop game shows at the start of each stage, N frames (default 45) after\n"
    "the stage loads: one PNG per stage in DIR (default ./preview), or with --sheet every stage on\n"
    "one contact sheet, a labelled block per level. --level N renders only level N. --worlds puts\n"
    "one stage per world of 20 levels on the sheet: the first stage of the world's K-th level\n"
    "(default 1, the level that opens the world). --ads shows\n"
    "the rewarded ad, the interstitial and the ad debugger; --particles N measures the frame rate\n"
    "with N live sand grains in a window. --compose lays PNGs out on one sheet, a block per group\n"
    "(a number), each tile labelled (scripts/moments uses it). Needs a display; a virtual one does:\n"
    "  xvfb-run -s \"-screen 0 540x960x24\" preview --sheet docs/levels.png\n";

// Options are taken left to right, so a repeated one overrides the earlier. False means error is
// set and o may be half filled.
bool parse(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop does not read it again as an option. Whatever
        // follows is taken, even with dashes: --out --ads sets the directory to "--ads".
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        // Works for the int fields and for the double seconds. The whole text must be a number:
        // "45x" stops the conversion at x and is refused, "-3" converts but fails the sign test,
        // and an int too large sets ec.
        auto number = [&](auto& out) {
            const char* v = value();
            if (!v) return false;
            const std::string s(v);
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
            if (ec != std::errc() || p != s.data() + s.size() || out < 0) {
                error = a + " needs a non-negative number, got '" + s + "'";
                return false;
            }
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--sheet") {
            const char* v = value();
            if (!v) return false;
            o.sheet = v;
        } else if (a == "--out") {
            const char* v = value();
            if (!v) return false;
            o.out = v;
        } else if (a == "--content-dir") {
            const char* v = value();
            if (!v) return false;
            o.contentDir = v;
        } else if (a == "--frames") {
            if (!number(o.frames)) return false;
        } else if (a == "--level") {
            if (!number(o.level)) return false;
        } else if (a == "--worlds") {
            o.worlds = true;
        } else if (a == "--world-level") {
            if (!number(o.worldLevel)) return false;
            if (o.worldLevel < 1 || o.worldLevel > sb::kLevelsPerWorld) {
                error = "--world-level is a level of a world, 1 to " + std::to_string(sb::kLevelsPerWorld);
                return false;
            }
        } else if (a == "--ads") {
            o.ads = true;
        } else if (a == "--particles") {
            if (!number(o.particles)) return false;
        } else if (a == "--seconds") {
            if (!number(o.seconds)) return false;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // After the loop, so that --worlds may come before --sheet.
    if (o.worlds && o.sheet.empty()) {
        error = "--worlds draws a contact sheet: give it --sheet FILE";
        return false;
    }
    return true;
}

// The level numbers that have a config file, sorted by value whatever order the directory gives: 2
// comes before 10. A directory that cannot be opened gives an empty set through ec, and stages()
// then reports that there is nothing to render.
std::set<int> levelNumbers(const fs::path& contentDir) {
    std::set<int> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(contentDir / "resources" / "Config", ec)) {
        // "Level<digits>.json"
        const std::string file = e.path().filename().string();
        constexpr std::string_view prefix = "Level", suffix = ".json";
        // The length test comes first: it guarantees at least one character between prefix and
        // suffix and keeps the subtractions from wrapping. "Level.json" is exactly 10 long and is
        // skipped.
        if (file.size() <= prefix.size() + suffix.size() || file.rfind(prefix, 0) != 0 ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string digits = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        int n = 0;
        auto [p, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // "Level12.json" leaves "12"; "Level3_old.json" leaves "3_old", where the conversion stops
        // at the underscore, so it is skipped.
        if (err == std::errc() && p == digits.data() + digits.size()) out.insert(n);
    }
    return out;
}

// Owns the game and the window for a single run(). One of stages(), adScreens() or stress() does
// the work, advancing the game through frame() and then reading the picture back from the
// renderer. Their int results are process exit codes.
class Preview {
public:
    explicit Preview(const Options& o) : options_(o) {}

    int run() {
        // The random suffix keeps previews running at the same time out of each other's data.
        data_ = fs::temp_directory_path() / ("sandbag-preview-" + std::to_string(std::random_device{}()));
        sb::RunOptions ro;
        // The game boots headless; this function adds the window and the render system afterwards.
        ro.headless = true;
        ro.quiet = true;
        ro.contentDir = options_.contentDir;
        ro.dataDir = data_;
        ro.firstScene = "Main";
        app_ = std::make_unique<sb::GameApp>(ro);
        std::string error;
        if (!app_->boot(error)) return fail(error);
        sb::backend::WindowOptions wo;
        // Shown just for the particle test, whose frame rate vsync would cap.
        wo.hidden = options_.particles == 0;
        wo.vsync = false;
        window_ = sb::SdlWindow::open(wo, error);
        if (!window_) return fail(error);
        sb::Engine& e = app_->engine();
        render_ = &e.addSystem(std::make_unique<sb::RenderSystem>(e));
        if (!render_->init(error)) return fail(error);
        sb::installGameLook(*render_);
        // The result is kept so that the clean-up below also runs when the mode fails.
        const int rc = options_.particles > 0 ? stress() : options_.ads ? adScreens() : stages();
        // The order matters: the renderer releases while the app and the window still exist, then
        // the app goes, taking with it the system render_ points to, and the data directory is
        // deleted once the game is gone.
        render_->renderer().release();
        app_.reset();
        fs::remove_all(data_);
        return rc;
    }

private:
    int fail(const std::string& why) {
        std::cerr << "preview: " << why << "\n";
        return 1;
    }

    // Runs the game by one constant step, whatever time has really passed, so N frames mean the
    // same game time on a slow machine as on a fast one. It does not swap buffers; stress() does
    // that itself.
    void frame() {
        const glm::ivec2 ds = window_->drawableSize();
        const sb::Rect view = sb::RenderSystem::letterbox(ds.x, ds.y);
        sb::Screen& screen = sb::Screen::of(app_->engine());
        screen.width = view.width;
        screen.height = view.height;
        render_->setTarget(ds.x, ds.y, view);
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
        app_->frame(sb::Engine::kHeadlessStep);
        view_ = view;
    }

    // Renders the chosen levels in ascending order, either to single PNGs as it goes or into a
    // sheet written at the end. The first failure ends the run: pictures already written stay, but
    // no sheet is produced.
    int stages() {
        sb::Engine& e = app_->engine();
        const bool sheetMode = !options_.sheet.empty();
        std::error_code ec;
        if (sheetMode) {
            // A bare file name such as levels.png has no parent and needs no directory. ec is not
            // looked at, since a directory that could not be made shows up when the PNG is
            // written.
            if (options_.sheet.has_parent_path()) fs::create_directories(options_.sheet.parent_path(), ec);
        } else {
            fs::create_directories(options_.out, ec);
        }
        const fs::path content = app_->options().contentDir;
        std::vector<int> levels;
        for (int level : levelNumbers(content))
            if (options_.worlds ? sb::levelInWorld(level) == options_.worldLevel
                                : !options_.level || level == options_.level)
                levels.push_back(level);
        sb::preview::ContactSheet sheet;
        int written = 0;
        for (int i = 0; i < 10; ++i)
            frame();
        for (std::size_t n = 0; n < levels.size(); ++n) {
            const int level = levels[n];
            auto* lm = e.world().findObjectOfType<sb::LevelManager>();
            if (!lm) return fail("the Main scene has no LevelManager");
            sb::preview::showLevel(*lm, level);
            int stageCount =
                lm->ActiveLevelConfig ? static_cast<int>(lm->ActiveLevelConfig->Stages.size()) : 0;
            if (options_.worlds) stageCount = std::min(stageCount, 1);
            // Said out loud: on a sheet a missing level is easy to overlook.
            if (stageCount == 0) std::cerr << "preview: level " << level << " has no stages to show\n";
            for (int stage = 0; stage < stageCount; ++stage) {
                // Stage 0 is already up: showLevel() loaded it with the level.
                if (stage > 0) lm->LoadStage(stage, nullptr, false);
                for (int f = 0; f < options_.frames; ++f)
                    frame();
                // Pixels of the last frame; w and h must describe the same view, and sheet.add()
                // refuses them if the byte count disagrees.
                const auto px = render_->renderer().readView();
                const int w = static_cast<int>(view_.width), h = static_cast<int>(view_.height);
                std::string error;
                if (sheetMode && options_.worlds) {
                    // A block per world, its tile named by the world and the level.
                    const int world = sb::worldOfLevel(level);
                    const std::string label =
                        "World " + std::to_string(world) + " \xc2\xb7 level " + std::to_string(level);
                    // The world number takes the place of the level, so worlds become the blocks
                    // of the sheet.
                    if (!sheet.add(world, 0, w, h, px, error, label)) return fail(error);
                } else if (sheetMode) {
                    if (!sheet.add(level, stage, w, h, px, error)) return fail(error);
                } else {
                    // Stages count from 0 in the code and from 1 in names: level 3, stage 0 gives
                    // level3_stage1.png.
                    const fs::path file = options_.out / ("level" + std::to_string(level) + "_stage" +
                                                          std::to_string(stage + 1) + ".png");
                    if (!sb::writePng(file, w, h, px, error)) return fail(error);
                    std::cout << file.string() << "\n";
                }
                ++written;
            }
            std::cerr << "level " << n + 1 << "/" << levels.size() << "\n";
        }
        if (written == 0) return fail("no stages to render in " + content.string());
        if (sheetMode) {
            std::string error;
            if (!sheet.write(options_.sheet, error)) return fail(error);
            std::cout << written << " stages on " << options_.sheet.string() << "\n";
        } else {
            std::cout << written << " stage pictures in " << options_.out.string() << "\n";
        }
        return 0;
    }

    // Saves the view as the latest frame() left it, so at least one frame must run between
    // changing the screen and calling this.
    bool shoot(const std::string& name) {
        const auto px = render_->renderer().readView();
        std::string error;
        const fs::path file = options_.out / (name + ".png");
        if (!sb::writePng(file, static_cast<int>(view_.width), static_cast<int>(view_.height), px, error)) {
            std::cerr << "preview: " << error << "\n";
            return false;
        }
        std::cout << file.string() << "\n";
        return true;
    }

    // What the ad-mediation stand-in draws, one picture each, with the units the game loaded.
    int adScreens() {
        sb::Engine& e = app_->engine();
        auto& ads = sb::AdMediation::of(e);
        // Each ad has to stay up through the wait before its picture; closeShownAd() below ends
        // it.
        ads.setAutoClose(false);
        std::error_code ec;
        fs::create_directories(options_.out, ec);
        for (int i = 0; i < 60; ++i)
            frame();
        // First unit of the format, or an empty string when there is none, in which case that ad
        // is left out.
        auto unit = [&](sb::AdMediation::AdFormat format) {
            for (const auto& u : ads.unitStatuses())
                if (u.format == format) return u.adUnitId;
            return std::string();
        };
        const std::string rewarded = unit(sb::AdMediation::AdFormat::Rewarded);
        const std::string interstitial = unit(sb::AdMediation::AdFormat::Interstitial);
        // Only the interstitial is requested here; the rewarded ad is shown if it is ready anyway.
        // An ad that is not ready after the wait is skipped, and the run still returns 0.
        if (!interstitial.empty()) ads.loadInterstitial(interstitial);
        for (int i = 0; i < 30; ++i)
            frame();
        ads.showMediationDebugger();
        frame();
        if (!shoot("ad_debugger")) return 1;
        ads.hideMediationDebugger();
        if (!rewarded.empty() && ads.isRewardedAdReady(rewarded)) {
            ads.showRewardedAd(rewarded, "preview");
            // The ad runs for 40 frames before its picture, and 5 more follow the close before the
            // next ad is tried.
            for (int i = 0; i < 40; ++i)
                frame();
            if (!shoot("ad_rewarded")) return 1;
            ads.closeShownAd();
            for (int i = 0; i < 5; ++i)
                frame();
        }
        if (!interstitial.empty() && ads.isInterstitialReady(interstitial)) {
            ads.showInterstitial(interstitial, "preview");
            for (int i = 0; i < 40; ++i)
                frame();
            if (!shoot("ad_interstitial")) return 1;
            ads.closeShownAd();
        }
        return 0;
    }

    // A sand fountain in front of the camera keeps `particles` grains alive; frames are timed
    // as the desktop game runs them (simulation, particles, rendering, buffer swap).
    int stress() {
        sb::Engine& e = app_->engine();
        for (int i = 0; i < 10; ++i)
            frame();
        sb::GameObject& go = e.world().createObject("StressSand");
        go.transform().setPosition({1.4f, 4.f, 0.f});
        auto& em = go.addComponent<sb::ParticleEmitter>();
        em.maxParticles = options_.particles;
        em.startLifetime = 2.f;
        // Grains live 2 s, so N / 2 per second would just hold N. The extra 5 % keeps the emitter
        // at its limit: 1000 grains need 500 a second, 525 are asked for, and maxParticles caps
        // the surplus.
        em.rateOverTime = static_cast<float>(options_.particles) / em.startLifetime * 1.05f;
        em.startSpeed = 3.f;
        em.startSize = 0.035f;
        em.gravityModifier = 1.f;
        em.direction = {0.f, 1.f, 0.f};
        em.spread = 35.f;
        em.startColor = sb::Color::rgb(0xF2C879);
        em.play();
        // Warm-up outside the measurement: the fountain fills first, with the same swap as in the
        // timed loop.
        for (int i = 0; i < 150; ++i) {
            frame();
            window_->swap();
        }
        const std::uint64_t freq = SDL_GetPerformanceFrequency();
        const std::uint64_t start = SDL_GetPerformanceCounter();
        const double renderBefore = render_->renderSeconds();
        double swapSeconds = 0.0;
        int frames = 0;
        std::size_t live = 0;
        double elapsed = 0.0;
        // Runs for real time, not a number of frames; a frame once begun is finished, so the run
        // may last slightly longer than asked.
        while (elapsed < options_.seconds) {
            frame();
            const std::uint64_t s0 = SDL_GetPerformanceCounter();
            window_->swap();
            swapSeconds += static_cast<double>(SDL_GetPerformanceCounter() - s0) / static_cast<double>(freq);
            ++frames;
            live += em.particleCount();
            elapsed = static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(freq);
        }
        std::error_code ec;
        fs::create_directories(options_.out, ec);
        // Read after the timed loop, so saving the picture does not count.
        const auto px = render_->renderer().readView();
        std::string error;
        if (!sb::writePng(options_.out / "particles.png", static_cast<int>(view_.width),
                          static_cast<int>(view_.height), px, error))
            return fail(error);
        // Averages over the timed loop: 300 frames in 5 s are 60 fps and 16.7 ms each. Drawing and
        // swap are parts of that time.
        std::cout << "renderer: " << window_->description() << "\n"
                  << "particles: " << live / static_cast<std::size_t>(std::max(frames, 1))
                  << " live on average\n"
                  << "frames: " << frames << " in " << elapsed << " s = " << frames / elapsed << " fps\n"
                  << "per frame: " << 1000.0 * elapsed / frames << " ms, of which drawing "
                  << 1000.0 * (render_->renderSeconds() - renderBefore) / frames << " ms and buffer swap "
                  << 1000.0 * swapSeconds / frames << " ms; the rest is the game and the particle step\n";
        return 0;
    }

    Options options_;
    fs::path data_;
    std::unique_ptr<sb::GameApp> app_;
    std::unique_ptr<sb::SdlWindow> window_;
    sb::RenderSystem* render_ = nullptr;
    sb::Rect view_{0, 0, 540, 960};
};

} // namespace

// --compose FILE GROUP:LABEL:PNG...: the pictures on one sheet, a block per group.
int compose(int argc, char** argv) {
    // argv[1] is --compose itself and argv[2] the output, so the first picture is argument 3. This
    // mode starts no game and no window.
    if (argc < 4) {
        std::cerr << "preview: --compose needs a FILE and at least one GROUP:LABEL:PNG\n";
        return 2;
    }
    sb::preview::ContactSheet sheet;
    std::map<int, int> used;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        // Only the first two colons split, so the path may hold more: "2:Start:a:b.png" is group
        // 2, label Start, file a:b.png.
        const auto c1 = a.find(':'), c2 = c1 == std::string::npos ? c1 : a.find(':', c1 + 1);
        int group = 0;
        const auto [p, ec] = std::from_chars(a.data(), a.data() + (c1 == std::string::npos ? 0 : c1), group);
        // c2 is tested first, because c1 is only sure to be a valid offset when both colons were
        // found.
        if (c2 == std::string::npos || ec != std::errc() || p != a.data() + c1 || group < 0) {
            std::cerr << "preview: '" << a << "' is not GROUP:LABEL:PNG\n";
            return 2;
        }
        const std::string file = a.substr(c2 + 1);
        int w = 0, h = 0, n = 0;
        // The 4 asks for RGBA whatever the file holds, so the byte count below fits; n receives
        // the file's own channel count.
        std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load(file.c_str(), &w, &h, &n, 4), stbi_image_free);
        if (!px) {
            std::cerr << "preview: cannot read " << file << ": " << stbi_failure_reason() << "\n";
            return 1;
        }
        std::string error;
        const std::span<const std::uint8_t> rgba(px.get(), static_cast<std::size_t>(w) * h * 4);
        // add() keeps its own shrunk copy, so px may be freed at the end of each turn. With an
        // empty label, as in 5::a.png, the tile falls back to "Level 5 · stage 1".
        if (!sheet.add(group, used[group]++, w, h, rgba, error, a.substr(c1 + 1, c2 - c1 - 1))) {
            std::cerr << "preview: " << file << ": " << error << "\n";
            return 1;
        }
    }
    std::string error;
    if (!sheet.write(argv[2], error)) {
        std::cerr << "preview: " << error << "\n";
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    // Before parse(), which would refuse these arguments; --compose therefore has to come first.
    if (argc >= 2 && std::string_view(argv[1]) == "--compose") return compose(argc, argv);
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) {
        std::cerr << "preview: " << error << "\n" << kUsage;
        return 2;
    }
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }
    // Only stages() fills a sheet, and run() would choose one of the other modes here.
    if (!o.sheet.empty() && (o.ads || o.particles > 0)) {
        std::cerr << "preview: --sheet does not go with --ads or --particles\n";
        return 2;
    }
    return Preview(o).run();
}
