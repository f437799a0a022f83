#pragma once

#include "platform/backend/Backend.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace sb {

// The page's canvas (#canvas) with a WebGL 2 context. The canvas is sized by the page's style
// sheet (the whole screen); its drawing buffer follows that size times a render scale: the
// device's pixel ratio up to 2, lowered while frames are slow (fitCanvas). Every
// finger is a pointer of its own (1 and up, reused once lifted), the mouse's left button is
// pointer 0. F9 asks for the ad-mediation debugger. The page going hidden is the application
// pausing, visible again resuming, and `pagehide` quitting; those three are urgent. A lost WebGL
// context is let come back (its loss event's default is prevented) and reported as restored.
class CanvasWindow : public backend::Window {
public:
    static std::unique_ptr<CanvasWindow> open(const backend::WindowOptions& options, std::string& error);
    ~CanvasWindow() override;
    CanvasWindow(const CanvasWindow&) = delete;
    CanvasWindow& operator=(const CanvasWindow&) = delete;

    glm::ivec2 drawableSize() const override { return size_; }
    bool pollEvent(backend::WindowEvent& event) override;
    void swap() override {} // the browser shows the frame when the animation callback returns
    void toggleFullscreen() override;
    bool fullscreen() const override;
    std::string description() const override;
    bool offscreen() const override { return false; }
    bool contextLost() const override { return lost_; }
    int contextRestores() const override { return restores_; }
    glm::vec4 safeInsets() const override;

    // Called from the browser's event handlers.
    void push(const backend::WindowEvent& event);
    void pushUrgent(const backend::WindowEvent& event);
    int fingerPointer(long identifier, bool lifting);
    void setContextLost(bool lost);
    glm::vec2 toDrawable(double cssX, double cssY) const;

private:
    CanvasWindow() = default;
    void fitCanvas();

    int context_ = 0;
    glm::ivec2 size_{540, 960};
    glm::dvec2 cssSize_{540.0, 960.0};
    // The page's safe-area insets in CSS pixels (top, right, bottom, left), read again with every
    // new canvas size and once a second (a rotation, a bar that comes or goes).
    glm::dvec4 cssInsets_{0.0};
    int framesSinceInsets_ = -1;
    std::deque<backend::WindowEvent> queue_;
    std::map<long, int> fingers_;
    bool lost_ = false;
    int restores_ = 0;
    // The render scale (drawing-buffer pixels per CSS pixel) and the frame times that steer it.
    static constexpr double kMaxScale = 2.0;
    static constexpr double kScaleStep = 0.25;
    double scale_ = 0.0;
    double lastFrameMs_ = 0.0;
    double frameMs_ = 0.0;
    double slowMs_ = 0.0;
    double fastMs_ = 0.0;
};

} // namespace sb
