// The game in a browser page: the same GameApp and PlayLoop as the desktop, driven by the
// browser's animation frames. The page (web/index.html) passes the arguments: the packed content
// folder, the data folder, and whatever its URL adds (?arg=--endpoint&arg=URL ...).
#include "app/GameApp.h"
#include "app/PlayLoop.h"
#include "app/RunOptions.h"
#include "app/Script.h"
#include "platform/backend/Backend.h"
#include "platform/backend/web/BrowserStorage.h"

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <variant>

namespace {

// clang-format off
EM_JS(void, sb_page_message, (const char* text), {
    if (typeof Module.sbShowMessage === "function") Module.sbShowMessage(UTF8ToString(text));
});
EM_JS(void, sb_page_notice, (const char* text), {
    if (typeof Module.sbShowNotice === "function") Module.sbShowNotice(UTF8ToString(text));
});
EM_JS(void, sb_page_started, (), {
    if (typeof Module.sbStarted === "function") Module.sbStarted();
});
EM_JS(void, sb_page_first_frame, (), { window.sandbagFirstFrameMs = performance.now(); });
// clang-format on

// What runs between animation frames: the game, its window and the loop that joins them.
struct WebGame {
    explicit WebGame(sb::RunOptions options) : app(std::move(options)) {}
    sb::GameApp app;
    std::unique_ptr<sb::backend::Window> window;
    std::unique_ptr<sb::PlayLoop> loop;
    double lastSeconds = 0.0;
    bool drawn = false;
    // A scripted run steps the fixed 1/60 s per frame, as the runner does, so that a script plays
    // the same game in the page as headless (a slow frame would otherwise merge its steps).
    bool fixedStep = false;
    long pausesSeen = 0;
};

std::unique_ptr<WebGame>& running() {
    static std::unique_ptr<WebGame> game;
    return game;
}

void stop() {
    WebGame& g = *running();
    emscripten_cancel_main_loop();
    if (!g.app.finished()) g.app.engine().quit();
    if (!g.app.options().quiet) std::cout << g.app.summaryText();
    running().reset();
}

// One animation frame: the same steps, in the same order, as a frame of the desktop loop.
void frame() {
    WebGame& g = *running();
    if (!g.loop->handleEvents() || g.loop->quitRequested()) return stop();
    const double now = emscripten_get_now() / 1000.0;
    // Hidden: the game stands still, as a phone's app does in the background (a browser may
    // still call a hidden page's frames for a while). Shown again, it goes on from where it was.
    if (g.loop->paused()) return;
    // A lost context (the browser took it, as phones do for background tabs) holds the game
    // until it is back; then the renderer starts again and play goes on.
    if (!g.loop->canDraw()) {
        ++g.pausesSeen; // the first frame after it steps one frame
        return;
    }
    // The first frame after a pause steps one frame's time, not the time spent hidden.
    const bool resumed = g.loop->pauses() != g.pausesSeen;
    g.pausesSeen = g.loop->pauses();
    const auto dt = g.fixedStep || resumed ? sb::Engine::kHeadlessStep
                                           : static_cast<float>(std::clamp(now - g.lastSeconds, 0.0, 0.1));
    g.lastSeconds = now;
    g.loop->frame(dt);
    // Navigation to the first drawn frame, for the page's figures.
    if (!g.drawn) sb_page_first_frame();
    g.drawn = true;
    if (g.app.finished()) stop();
}

} // namespace

// The stored settings as the game holds them, as one JSON object (what --print-settings prints),
// for the page's tests and for a player's bug report. Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sb_web_settings() {
    static std::string text;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (running()) {
        for (const auto& e : running()->app.engine().settings().all())
            std::visit([&](const auto& v) { out[e.key] = v; }, e.value);
    }
    text = out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return text.c_str();
}

// The game clock (seconds of game time since start-up), for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE double sb_web_game_time() {
    return running() ? running()->app.engine().time().time : -1.0;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    // An endpoint the upload rule refuses (the page's own origin over plain http on a phone) does
    // not stop the game: the analytics client says so once and keeps the events.
    auto options = sb::parseRunOptions(args, error, false);
    if (!options) {
        std::cerr << "sandbag: " << error << "\n";
        sb_page_message(("The game could not start: " + error).c_str());
        return 2;
    }
    std::vector<std::string> problems;
    sb::web::restoreDataFolder(options->dataDir, problems);
    if (std::string why; !sb::web::storageAvailable(why)) {
        std::cerr << "sandbag: browser storage refused (" << why
                  << "); progress is kept for this visit only\n";
        // A full quota is a matter of space, which the player can free; a refusal is the browser's
        // (a private window, or storage turned off for the site).
        sb_page_notice(
            why.find("QuotaExceeded") != std::string::npos
                ? "The space for this game on the device is full: progress is not stored beyond this "
                  "visit. Free some space, or clear this site's data, to keep it."
                : "This browser does not let the game store anything: progress is kept for "
                  "this visit only.");
    }
    for (const std::string& p : problems)
        std::cerr << "sandbag: " << p << "\n";

    std::vector<sb::ScriptStep> script;
    if (!options->script.empty()) {
        auto steps = sb::loadScript(options->script, error);
        if (!steps) {
            std::cerr << "sandbag: " << error << "\n";
            return 2;
        }
        script = std::move(*steps);
    }

    running() = std::make_unique<WebGame>(*options);
    WebGame& g = *running();
    if (!g.app.boot(error)) {
        std::cerr << "sandbag: " << error << "\n";
        sb_page_message(("The game could not start: " + error).c_str());
        running().reset();
        return 1;
    }
    g.fixedStep = !script.empty();
    g.app.setScript(std::move(script));
    g.window = sb::backend::openWindow({}, error);
    if (!g.window) {
        std::cerr << "sandbag: " << error << "\n";
        sb_page_message(
            ("The game cannot draw here: " + error + ". Try a current Chrome, Firefox or Safari.").c_str());
        running().reset();
        return 1;
    }
    g.loop = std::make_unique<sb::PlayLoop>(g.app, *g.window);
    if (!g.loop->start(error)) {
        std::cerr << "sandbag: " << error << "\n";
        sb_page_message(("The game cannot draw here: " + error).c_str());
        running().reset();
        return 1;
    }
    if (options->verbose) std::cout << "sandbag: " << g.window->description() << "\n";
    if (auto audio = sb::backend::openAudio(error)) {
        g.loop->setAudio(std::move(audio));
    } else if (!options->quiet) {
        std::cout << "sandbag: " << error << "; playing without sound\n";
    }
    g.lastSeconds = emscripten_get_now() / 1000.0;
    sb_page_started();
    // Returns at once: the runtime stays alive and the browser calls frame() before each repaint.
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}
