#pragma once

#include <glm/vec2.hpp>

#include <memory>
#include <string>

struct SDL_Window;

namespace sb {

// The SDL window with its OpenGL 3.3 core context. One per process; closing it ends SDL's video.
class GlWindow {
public:
    struct Options {
        int width = 540;
        int height = 960;
        bool hidden = false; // for screenshots without anyone watching
        bool vsync = true;
        std::string title = "Sandbag";
    };

    // Null with a one-line reason when there is no display or no suitable GL.
    static std::unique_ptr<GlWindow> open(const Options& options, std::string& error);
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    ~GlWindow();

    SDL_Window* sdl() const { return window_; }
    glm::ivec2 drawableSize() const;
    glm::ivec2 windowSize() const;
    void toggleFullscreen();
    bool fullscreen() const { return fullscreen_; }
    void swap();
    std::string glDescription() const;
    // SDL's video driver ("x11", "wayland", ... "offscreen" when nothing is shown anywhere).
    static std::string videoDriver();

private:
    GlWindow() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
};

} // namespace sb
