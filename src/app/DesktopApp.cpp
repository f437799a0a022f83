#include "app/DesktopApp.h"

#include "app/FramePacer.h"
#include "app/GameApp.h"
#include "app/PlayLoop.h"
#include "platform/backend/Backend.h"
#include "platform/image/PngWriter.h"
#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

namespace sb {

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsBetween(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

class DesktopLoop {
public:
    explicit DesktopLoop(GameApp& app) : app_(app), engine_(app.engine()) {}

    int run() {
        const RunOptions& o = app_.options();
        const bool shot = !o.screenshot.empty();
        // A headless run gets here only for its screenshots: fixed steps, nothing shown, the
        // planned number of frames.
        const bool fixedStep = shot || o.headless;
        std::string error;
        backend::WindowOptions wo;
        wo.hidden = o.headless; // --headless --screenshot: render without showing anything
        wo.vsync = !fixedStep;
        if (o.windowWidth > 0) {
            wo.width = o.windowWidth;
            wo.height = o.windowHeight;
        }
        window_ = backend::openWindow(wo, error);
        if (!window_) {
            if (fixedStep) {
                std::cerr << "sandbag: " << error << "\n";
                return 1;
            }
            if (!o.quiet) std::cerr << "sandbag: " << error << "; running headless\n";
            return app_.runHeadless();
        }
        // Without a display SDL falls back to drawing off screen: right for a screenshot, but
        // nobody could play, so the game runs headless as it did before it had a window.
        if (!fixedStep && window_->offscreen()) {
            window_.reset();
            if (!o.quiet) std::cerr << "sandbag: no display; running headless\n";
            return app_.runHeadless();
        }
        loop_ = std::make_unique<PlayLoop>(app_, *window_);
        if (!loop_->start(error)) {
            std::cerr << "sandbag: " << error << "\n";
            return 1;
        }
        app_.setFrameGrabber(
            [this](const std::filesystem::path& file, std::string& why) { return grab(file, why); });
        if (o.verbose) std::cerr << "sandbag: " << window_->description() << "\n";
        if (!fixedStep) {
            if (auto audio = backend::openAudio(error)) {
                loop_->setAudio(std::move(audio));
            } else if (!o.quiet) {
                std::cerr << "sandbag: " << error << "; playing without sound\n";
            }
        }

        // A screenshot run steps fixed frames so that frame N always shows the same moment.
        const std::int64_t frameLimit =
            o.frames ? *o.frames : (shot ? 120 : (o.headless ? app_.plannedFrames() : -1));
        const double secondsLimit = o.seconds ? *o.seconds : -1.0;
        SteadyClock::time_point last = SteadyClock::now();
        const SteadyClock::time_point start = last;
        std::int64_t frames = 0;
        while (!app_.finished()) {
            if (!loop_->handleEvents()) break;
            const SteadyClock::time_point now = SteadyClock::now();
            float dt = static_cast<float>(secondsBetween(last, now));
            last = now;
            dt = fixedStep ? Engine::kHeadlessStep : std::clamp(dt, 0.f, 0.1f);
            loop_->frame(dt);
            ++frames;
            if (shot && frames >= frameLimit) return writeShot(o.screenshot);
            window_->swap();
            if (!fixedStep) pace();
            if (frameLimit >= 0 && frames >= frameLimit) break;
            if (secondsLimit >= 0.0 && engine_.time().time >= secondsLimit) break;
        }
        const double elapsed = secondsBetween(start, SteadyClock::now());
        if (o.verbose && elapsed > 0.0)
            std::cerr << "sandbag: " << frames << " frames in " << elapsed << " s ("
                      << static_cast<double>(frames) / elapsed << " fps, target "
                      << engine_.time().targetFrameRate
                      << (fixedStep ? std::string(", fixed steps")
                                    : ", " + std::to_string(pacer_.framesWaited()) + " of " +
                                          std::to_string(pacer_.framesPaced()) + " frames waited")
                      << "), peak memory " << peakMemory() << "\n";
        // Closing the window is quitting the game: stores and analytics save now.
        if (!app_.finished()) engine_.quit();
        return app_.exitCode();
    }

    // The loop (and the renderer's GL objects) go before the window and its context.
    void close() {
        app_.setFrameGrabber({});
        loop_.reset();
        window_.reset();
    }

private:
    // Keeps to the frame rate the game asks for: vsync where the swap waits, else a sleep.
    void pace() {
        const double wait =
            pacer_.afterSwap(engine_.time().targetFrameRate, secondsBetween(epoch_, SteadyClock::now()));
        if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }

    // The process's peak resident memory as the kernel reports it.
    static std::string peakMemory() {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return line.substr(6 + line.substr(6).find_first_not_of(" \t"));
        return "unknown";
    }

    // A PNG of the frame just drawn, before the buffers swap.
    bool grab(const std::filesystem::path& file, std::string& error) {
        const auto px = loop_->render().renderer().readView();
        const Rect& view = loop_->view();
        return writePng(file, static_cast<int>(view.width), static_cast<int>(view.height), px, error);
    }

    int writeShot(const std::filesystem::path& file) {
        if (app_.options().verbose) std::cerr << "sandbag: peak memory " << peakMemory() << "\n";
        std::string error;
        if (!grab(file, error)) {
            std::cerr << "sandbag: " << error << "\n";
            return 1;
        }
        if (!app_.finished()) engine_.quit();
        return app_.exitCode();
    }

    GameApp& app_;
    Engine& engine_;
    std::unique_ptr<backend::Window> window_;
    std::unique_ptr<PlayLoop> loop_;
    FramePacer pacer_;
    const SteadyClock::time_point epoch_ = SteadyClock::now();
};

} // namespace

int runDesktop(GameApp& app) {
    DesktopLoop loop(app);
    const int rc = loop.run();
    loop.close();
    return rc;
}

} // namespace sb
