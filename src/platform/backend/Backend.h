#pragma once

#include "platform/audio/AudioBackend.h"
#include "platform/device/DeviceFacts.h"
#include "platform/input/Pointer.h"
#include "platform/serial/PlatformFiles.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// What a platform provides to the engine. Each platform has one backend (backend/desktop with
// SDL2, OpenGL, SQLite and libcurl; backend/web with the browser's canvas, WebGL 2, Web Audio,
// browser storage and Fetch) that implements the functions below and the classes whose headers
// live with the engine: StoredSettings (storage/), HttpClient (http/), DeviceFacts (device/) and
// the file functions and the appended file (AppendFile) of serial/PlatformFiles.h.
// Clocks are std::chrono on every platform (the browser build maps them to performance.now()).
// Nothing above the engine includes a backend's own headers: the executables pick the backend.
namespace sb {}

namespace sb::backend {

// The name of the running backend ("desktop", "web"), for logs.
const char* name();

// ---- Window, GL context and input ------------------------------------------------------------

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool hidden = false; // for screenshots without anyone watching
    bool vsync = true;
    std::string title = "Sandbag";
};

// What the window reports between frames. Positions are drawable pixels from the top left.
struct WindowEvent {
    enum class Kind {
        Quit,       // the window closed or the page is going away
        Pointer,    // a mouse button or a finger
        Focus,      // `active`: input focus gained or lost
        Pause,      // `active`: the application went to the background (true) or came back
        Fullscreen, // the player asked to toggle full screen
        LeaveFullscreen,
        Debugger,    // the player asked for the ad-mediation debugger
        UserGesture, // the first touch, click or key: sound may start now
    };
    Kind kind = Kind::Quit;
    PointerPhase phase = PointerPhase::Down;
    int pointerId = 0; // 0 for the mouse, 1.. for fingers
    glm::vec2 position{0.f};
    bool active = false;
};

// The game's window (a desktop window, or the page's canvas) with its GL context current: OpenGL
// 3.3 core on the desktop, WebGL 2 (OpenGL ES 3.0) in the browser.
class Window {
public:
    virtual ~Window() = default;
    virtual glm::ivec2 drawableSize() const = 0;
    // False when nothing is left to report.
    virtual bool pollEvent(WindowEvent& event) = 0;
    virtual void swap() = 0;
    virtual void toggleFullscreen() = 0;
    virtual bool fullscreen() const = 0;
    // Renderer, GL version and the video driver, for --verbose.
    virtual std::string description() const = 0;
    // True when the window is drawn off screen and nobody can see or play it (no display).
    virtual bool offscreen() const = 0;
    // A browser may take the GL context away (a phone does so for background tabs) and give it
    // back later with none of its objects. True while it is away; contextRestores() counts the
    // returns, after each of which every GL object must be made again. A desktop context stays.
    virtual bool contextLost() const { return false; }
    virtual int contextRestores() const { return 0; }
    // Drawable pixels along each edge (top, right, bottom, left) that a notch, rounded corners or
    // the system's bars may cover; none for a desktop window.
    virtual glm::vec4 safeInsets() const { return glm::vec4(0.f); }

    // Pause and Quit events that cannot wait for the next frame (a hidden page may get no more
    // frames, a page going away none at all) go to this handler the moment they happen; without
    // a handler they are queued like the others.
    using UrgentHandler = std::function<void(const WindowEvent&)>;
    void setUrgentHandler(UrgentHandler handler) { urgent_ = std::move(handler); }

protected:
    UrgentHandler urgent_;
};

// Null with a one-line reason when there is no display or no suitable GL.
std::unique_ptr<Window> openWindow(const WindowOptions& options, std::string& error);

// ---- Sound -----------------------------------------------------------------------------------

// The platform's sound device, playing the game's clips; null with a reason when there is none
// (the game then stays silent).
std::unique_ptr<AudioBackend> openAudio(std::string& error);

} // namespace sb::backend
