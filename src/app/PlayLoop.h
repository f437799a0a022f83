#pragma once

#include "platform/backend/Backend.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sb {

class Engine;
class GameApp;
class RenderSystem;

// The game shown in a platform window, one frame at a time: the window's events become pointer
// and application notifications (a full-screen ad takes every press while it shows), the portrait
// view is letterboxed into the drawable, the frame runs and is drawn, and the clicks, the win
// chime, the sounds the game cued and the music loop (its own switch) sound when the sound
// switch is on. The desktop drives it from a loop of its own, the
// browser from its animation frames; both call the same steps in the same order.
class PlayLoop {
public:
    PlayLoop(GameApp& app, backend::Window& window);
    // The renderer's GL objects go with the context, and sound goes back to the recorder.
    ~PlayLoop();
    PlayLoop(const PlayLoop&) = delete;
    PlayLoop& operator=(const PlayLoop&) = delete;

    // Adds the renderer to the engine; false with a reason.
    bool start(std::string& error);
    // Plays through `audio` from now on.
    void setAudio(std::unique_ptr<AudioBackend> audio);
    bool hasAudio() const { return audioOpen_; }

    // Handles the window's pending events; false once the player asked to quit.
    bool handleEvents();
    // True once a quit arrived (queued or urgent); the engine has then quit when it was urgent.
    bool quitRequested() const { return quit_; }
    // Lays out the view and runs one frame of `dt` seconds, drawn but not yet swapped.
    void frame(float dt);
    // True from a pause (the window hidden or minimised) until it is shown again. A loop whose
    // platform keeps calling it while hidden skips its frames then, so no game time passes.
    bool paused() const { return paused_; }
    // How many pauses began so far: a loop that sees it change knows the time since its last
    // frame was spent hidden, not playing.
    long pauses() const { return pauses_; }
    // False while the window's GL context is lost: the frame is not run (nothing could be drawn,
    // and the game stands still as when paused). Once the context is back, the renderer's GL
    // objects are made again first; a failure there is logged once, and the game waits for the
    // next restore.
    bool canDraw();
    // True once since the last call when the player made a gesture that lets sound start.
    bool takeUserGesture();

    RenderSystem& render() { return *render_; }
    const Rect& view() const { return view_; }

private:
    void urgent(const backend::WindowEvent& event);
    void pointer(PointerPhase phase, int id, glm::vec2 drawablePoint);
    void click();
    void sound(const char* clip, float volume);
    void chimeOnWin();
    void playCues();
    void music();
    void layout();

    GameApp& app_;
    Engine& engine_;
    backend::Window& window_;
    RenderSystem* render_ = nullptr;
    Rect view_{0, 0, 540, 960};
    bool audioOpen_ = false;
    bool winning_ = false;
    std::uint64_t musicSource_ = 0; // 0 until the first frame asks for it
    bool musicOn_ = false;
    bool gesture_ = false;
    bool quit_ = false;
    bool paused_ = false;
    long pauses_ = 0;
    int restoresSeen_ = 0;
    int failedRestore_ = -1;
};

} // namespace sb
