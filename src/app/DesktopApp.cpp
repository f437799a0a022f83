#include "app/DesktopApp.h"

#include "app/GameApp.h"
#include "platform/admediation/AdMediation.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SdlAudioBackend.h"
#include "platform/particles/ParticleWorld.h"
#include "platform/render/GlWindow.h"
#include "platform/render/PngWriter.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Screen.h"
#include "store/ZenkPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

namespace sb {

namespace {

class DesktopLoop {
public:
    explicit DesktopLoop(GameApp& app) : app_(app), engine_(app.engine()) {}
    DesktopLoop(const DesktopLoop&) = delete;
    DesktopLoop& operator=(const DesktopLoop&) = delete;
    // The renderer outlives the window (the engine owns it): its GL objects go with the context.
    // Sound goes back to the recorder too: the device closes with SDL.
    ~DesktopLoop() {
        if (render_) render_->renderer().release();
        if (audioOpen_) AudioSystem::of(engine_).setBackend(std::make_unique<HeadlessAudio>());
    }

    int run() {
        const RunOptions& o = app_.options();
        const bool shot = !o.screenshot.empty();
        std::string error;
        GlWindow::Options wo;
        wo.hidden = o.headless; // --headless --screenshot: render without showing anything
        wo.vsync = !shot;
        window_ = GlWindow::open(wo, error);
        if (!window_) {
            if (shot) {
                std::cerr << "sandbag: " << error << "\n";
                return 1;
            }
            if (!o.quiet) std::cerr << "sandbag: " << error << "; running headless\n";
            return app_.runHeadless();
        }
        // Without a display SDL falls back to drawing off screen: right for a screenshot, but
        // nobody could play, so the game runs headless as it did before it had a window.
        if (const std::string driver = GlWindow::videoDriver();
            !shot && (driver == "offscreen" || driver == "dummy")) {
            window_.reset();
            if (!o.quiet) std::cerr << "sandbag: no display; running headless\n";
            return app_.runHeadless();
        }
        auto& render = engine_.addSystem(std::make_unique<RenderSystem>(engine_));
        if (!render.init(error)) {
            std::cerr << "sandbag: " << error << "\n";
            return 1;
        }
        render_ = &render;
        if (o.verbose) std::cerr << "sandbag: " << window_->glDescription() << "\n";
        // On the desktop the player closes full-screen ads with their close button.
        AdMediation::of(engine_).setAutoClose(false);
        if (!shot) {
            if (auto audio = SdlAudioBackend::open(error)) {
                AudioSystem::of(engine_).setBackend(std::move(audio));
                audioOpen_ = true;
            } else if (!o.quiet) {
                std::cerr << "sandbag: " << error << "; playing without sound\n";
            }
        }

        // A screenshot run steps fixed frames so that frame N always shows the same moment.
        const int frameLimit = o.frames ? *o.frames : (shot ? 120 : -1);
        const double secondsLimit = o.seconds ? *o.seconds : -1.0;
        const std::uint64_t freq = SDL_GetPerformanceFrequency();
        std::uint64_t last = SDL_GetPerformanceCounter();
        const std::uint64_t start = last;
        int frames = 0;
        while (!quit_ && !app_.finished()) {
            pollEvents();
            if (quit_) break;
            layout();
            updateSkins();
            const std::uint64_t now = SDL_GetPerformanceCounter();
            float dt = static_cast<float>(static_cast<double>(now - last) / static_cast<double>(freq));
            last = now;
            dt = shot ? Engine::kHeadlessStep : std::clamp(dt, 0.f, 0.1f);
            app_.frame(dt);
            ++frames;
            chimeOnWin();
            if (shot && frames >= frameLimit) return writeShot(o.screenshot);
            window_->swap();
            if (!shot && !o.frames && !o.seconds) pace(now, freq);
            if (frameLimit >= 0 && frames >= frameLimit) break;
            if (secondsLimit >= 0.0 && engine_.time().time >= secondsLimit) break;
        }
        const double elapsed =
            static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(freq);
        if (o.verbose && elapsed > 0.0)
            std::cerr << "sandbag: " << frames << " frames in " << elapsed << " s ("
                      << static_cast<double>(frames) / elapsed << " fps), peak memory " << peakMemory()
                      << "\n";
        // Closing the window is quitting the game: stores and analytics save now.
        if (!app_.finished()) engine_.quit();
        return app_.exitCode();
    }

private:
    void pollEvents() {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            switch (ev.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_KEYDOWN:
                if (ev.key.keysym.sym == SDLK_F11) window_->toggleFullscreen();
                if (ev.key.keysym.sym == SDLK_ESCAPE && window_->fullscreen()) window_->toggleFullscreen();
                if (ev.key.keysym.sym == SDLK_F9) AdMediation::of(engine_).showMediationDebugger();
                break;
            case SDL_WINDOWEVENT:
                window(ev.window.event);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
                    pointer(PointerPhase::Down, 0, windowPoint(ev.button.x, ev.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (ev.motion.which != SDL_TOUCH_MOUSEID && (ev.motion.state & SDL_BUTTON_LMASK))
                    pointer(PointerPhase::Drag, 0, windowPoint(ev.motion.x, ev.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
                    pointer(PointerPhase::Up, 0, windowPoint(ev.button.x, ev.button.y));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const glm::ivec2 ws = window_->windowSize();
                const glm::vec2 p = windowPoint(static_cast<int>(ev.tfinger.x * static_cast<float>(ws.x)),
                                                static_cast<int>(ev.tfinger.y * static_cast<float>(ws.y)));
                const PointerPhase phase = ev.type == SDL_FINGERDOWN ? PointerPhase::Down
                                           : ev.type == SDL_FINGERUP ? PointerPhase::Up
                                                                     : PointerPhase::Drag;
                pointer(phase, 1 + static_cast<int>(ev.tfinger.fingerId & 0xff), p);
                break;
            }
            default:
                break;
            }
        }
    }

    void window(std::uint8_t event) {
        switch (event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            engine_.applicationFocus(false);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            engine_.applicationFocus(true);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            engine_.applicationPause(true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            engine_.applicationPause(false);
            break;
        default:
            break;
        }
    }

    // Window coordinates (top left, in points) to game-view pixels (bottom left).
    glm::vec2 windowPoint(int x, int y) const {
        const glm::ivec2 ws = window_->windowSize(), ds = window_->drawableSize();
        const float kx = ws.x > 0 ? static_cast<float>(ds.x) / static_cast<float>(ws.x) : 1.f;
        const float ky = ws.y > 0 ? static_cast<float>(ds.y) / static_cast<float>(ws.y) : 1.f;
        const float px = static_cast<float>(x) * kx,
                    py = static_cast<float>(ds.y) - static_cast<float>(y) * ky;
        return {px - view_.x, py - view_.y};
    }

    void pointer(PointerPhase phase, int id, glm::vec2 p) {
        // A full-screen ad or the debugger takes every press while it shows.
        if (render_->adOverlay().active(engine_)) {
            if (phase == PointerPhase::Down &&
                render_->adOverlay().press(engine_, p.x, p.y, view_.width, view_.height))
                click();
            return;
        }
        if (phase == PointerPhase::Down) {
            GameObject* hit = EventSystem::of(engine_).raycast(p);
            if (hit && (hit->getComponent<Button>() || hit->getComponentInParent<Button>())) click();
        }
        engine_.input().push({phase, id, p});
    }

    void click() { sound("click", 0.6f); }

    void sound(const char* clip, float volume) {
        // The sound switch of the settings panel: 1 is on.
        if (engine_.settings().getInt("SoundClick", 1) != 1) return;
        AudioPlay p;
        p.clip = clip;
        p.volume = volume;
        AudioSystem::of(engine_).backend().play(p);
    }

    // The win effect's burst starting is the moment of the win: a chime goes with it.
    void chimeOnWin() {
        bool winning = false;
        for (ParticleEmitter* e : ParticleWorld::of(engine_).emitters())
            winning = winning || (e && e->gameObject().compareTag("winEffect") && e->isEmitting());
        if (winning && !winning_) sound("chime", 0.7f);
        winning_ = winning;
    }

    void layout() {
        const glm::ivec2 ds = window_->drawableSize();
        view_ = RenderSystem::letterbox(ds.x, ds.y);
        Screen& screen = Screen::of(engine_);
        screen.width = view_.width;
        screen.height = view_.height;
        render_->setTarget(ds.x, ds.y, view_);
    }

    void updateSkins() {
        if (!ZenkPlayer::IsInitialized()) return;
        const ZenkItemData* item = ZenkPlayer::Instance().GetEquippedItem(CategoryMain::Particle);
        render_->setSandSkin(item ? item->itemID : 0);
    }

    // Without vsync, wait out the rest of the frame the game asks for.
    void pace(std::uint64_t frameStart, std::uint64_t freq) {
        const int target = engine_.time().targetFrameRate > 0 ? engine_.time().targetFrameRate : 60;
        const double budget = 1.0 / target;
        const double used =
            static_cast<double>(SDL_GetPerformanceCounter() - frameStart) / static_cast<double>(freq);
        if (used < budget - 0.002) SDL_Delay(static_cast<Uint32>((budget - used) * 1000.0));
    }

    // The process's peak resident memory as the kernel reports it.
    static std::string peakMemory() {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return line.substr(6 + line.substr(6).find_first_not_of(" \t"));
        return "unknown";
    }

    int writeShot(const std::filesystem::path& file) {
        if (app_.options().verbose) std::cerr << "sandbag: peak memory " << peakMemory() << "\n";
        const auto px = render_->renderer().readView();
        std::string error;
        if (!writePng(file, static_cast<int>(view_.width), static_cast<int>(view_.height), px, error)) {
            std::cerr << "sandbag: " << error << "\n";
            return 1;
        }
        if (!app_.finished()) engine_.quit();
        return app_.exitCode();
    }

    GameApp& app_;
    Engine& engine_;
    std::unique_ptr<GlWindow> window_;
    RenderSystem* render_ = nullptr;
    Rect view_{0, 0, 540, 960};
    bool quit_ = false;
    bool audioOpen_ = false;
    bool winning_ = false;
};

} // namespace

int runDesktop(GameApp& app) {
    int rc = 0;
    {
        DesktopLoop loop(app);
        rc = loop.run();
    }
    SDL_Quit();
    return rc;
}

} // namespace sb
