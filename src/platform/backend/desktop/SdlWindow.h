#pragma once

#include "platform/backend/Backend.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>

struct SDL_Window;

namespace sb {

// The SDL window with its OpenGL 3.3 core context. One per process; closing it ends SDL's video.
// Mouse (left button) and touch become pointers, F11 toggles full screen, Escape leaves it, F9
// asks for the ad-mediation debugger; minimising is the application pausing.
class SdlWindow : public backend::Window {
public:
    static std::unique_ptr<SdlWindow> open(const backend::WindowOptions& options, std::string& error);
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    ~SdlWindow() override;

    glm::ivec2 drawableSize() const override;
    bool pollEvent(backend::WindowEvent& event) override;
    void swap() override;
    void toggleFullscreen() override;
    bool fullscreen() const override { return fullscreen_; }
    std::string description() const override;
    bool offscreen() const override;

    glm::ivec2 windowSize() const;
    // SDL's video driver ("x11", "wayland", ... "offscreen" when nothing is shown anywhere).
    static std::string videoDriver();

private:
    SdlWindow() = default;
    glm::vec2 drawablePoint(float x, float y) const;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
};

} // namespace sb
