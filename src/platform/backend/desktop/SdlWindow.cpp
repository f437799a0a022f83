/*
 * Opens an SDL window with an OpenGL context and turns SDL's event queue into the backend's own
 * events. open starts video, sets the context attributes, then creates the window and the context,
 * in that order; the destructor takes down whichever of them exist. pollEvent hands out one
 * translated event per call and passes mouse and finger positions through drawablePoint, so both
 * arrive in drawable pixels.
 */
#include "platform/backend/desktop/SdlWindow.h"

#include "platform/render/Gl.h"

#include <SDL.h>

namespace sb {

std::unique_ptr<SdlWindow> SdlWindow::open(const backend::WindowOptions& options, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    // SDL reads these attributes while creating the window and the context, so they have to be set
    // before either.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // From here on w owns the video subsystem: an early return destroys w, and its destructor
    // releases what was made so far.
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags);
    if (!w->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    // The swap interval applies to the current context, hence after SDL_GL_MakeCurrent. The result
    // is not checked, so a driver that refuses vsync still gets a window.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    return w;
}

// The context goes before its window, and video ends last. The null checks serve an open that
// stopped halfway.
SdlWindow::~SdlWindow() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 SdlWindow::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

glm::ivec2 SdlWindow::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

// Window coordinates (points) to drawable pixels; they differ on high-density screens.
glm::vec2 SdlWindow::drawablePoint(float x, float y) const {
    // A window 1000 points wide with a 2000-pixel drawable gives kx = 2, so x = 150 becomes 300. A
    // size of zero falls back to a factor of 1 rather than dividing by it.
    const glm::ivec2 ws = windowSize(), ds = drawableSize();
    const float kx = ws.x > 0 ? static_cast<float>(ds.x) / static_cast<float>(ws.x) : 1.f;
    const float ky = ws.y > 0 ? static_cast<float>(ds.y) / static_cast<float>(ws.y) : 1.f;
    return {x * kx, y * ky};
}

// Skips SDL events that have no backend meaning and returns at the first that has one; false means
// the queue is empty. Call it until it returns false to drain the queue.
bool SdlWindow::pollEvent(backend::WindowEvent& out) {
    using Kind = backend::WindowEvent::Kind;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // Cleared on each round, so fields that a case does not set keep their defaults.
        out = {};
        switch (ev.type) {
        case SDL_QUIT:
            out.kind = Kind::Quit;
            return true;
        case SDL_KEYDOWN:
            if (ev.key.keysym.sym == SDLK_F11) {
                out.kind = Kind::Fullscreen;
                return true;
            }
            // Reported in window mode too, since fullscreen_ is not looked at here.
            if (ev.key.keysym.sym == SDLK_ESCAPE) {
                out.kind = Kind::LeaveFullscreen;
                return true;
            }
            if (ev.key.keysym.sym == SDLK_F9) {
                out.kind = Kind::Debugger;
                return true;
            }
            break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                out.kind = Kind::Focus;
                out.active = ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                return true;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
                out.kind = Kind::Pause;
                // active means paused here, so it is true on minimising; for Focus it is true on
                // gaining focus.
                out.active = ev.window.event == SDL_WINDOWEVENT_MINIMIZED;
                return true;
            default:
                break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL can also send a touch as mouse events. They are dropped because the finger cases
            // below report the same touch, which would otherwise arrive twice.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            out.kind = Kind::Pointer;
            out.phase = ev.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up;
            out.position = drawablePoint(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            return true;
        case SDL_MOUSEMOTION:
            // Motion counts as a drag only while the left button is held; plain hovering is
            // ignored.
            if (ev.motion.which == SDL_TOUCH_MOUSEID || !(ev.motion.state & SDL_BUTTON_LMASK)) break;
            out.kind = Kind::Pointer;
            out.phase = PointerPhase::Drag;
            out.position = drawablePoint(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const glm::ivec2 ws = windowSize();
            out.kind = Kind::Pointer;
            out.phase = ev.type == SDL_FINGERDOWN ? PointerPhase::Down
                        : ev.type == SDL_FINGERUP ? PointerPhase::Up
                                                  : PointerPhase::Drag;
            // The low byte plus one gives ids from 1 to 256: finger 0x105 becomes 5 + 1 = 6.
            out.pointerId = 1 + static_cast<int>(ev.tfinger.fingerId & 0xff);
            // Finger positions are fractions of the window. They are first cut to whole points, as
            // mouse positions are: 0.5 of 801 points is 400.5, so 400, which is then scaled to
            // pixels.
            out.position =
                drawablePoint(static_cast<float>(static_cast<int>(ev.tfinger.x * static_cast<float>(ws.x))),
                              static_cast<float>(static_cast<int>(ev.tfinger.y * static_cast<float>(ws.y))));
            return true;
        }
        default:
            break;
        }
    }
    return false;
}

void SdlWindow::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    // The desktop variant of full screen keeps the current display mode; 0 goes back to a window.
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlWindow::swap() {
    SDL_GL_SwapWindow(window_);
}

std::string SdlWindow::videoDriver() {
    const char* d = SDL_GetCurrentVideoDriver();
    // SDL returns null while video is not initialised, and a std::string must not be built from
    // that.
    return d ? d : "";
}

// Goes by the driver alone: a window opened hidden on an ordinary driver does not count as
// offscreen.
bool SdlWindow::offscreen() const {
    const std::string driver = videoDriver();
    return driver == "offscreen" || driver == "dummy";
}

// Needs this window's context to be current, since glGetString asks that one; a null answer is
// shown as "?".
std::string SdlWindow::description() const {
    auto str = [](GLenum e) {
        const auto* s = reinterpret_cast<const char*>(glGetString(e));
        return std::string(s ? s : "?");
    };
    return str(GL_RENDERER) + ", OpenGL " + str(GL_VERSION) + ", video " + videoDriver();
}

} // namespace sb
