#include "platform/backend/web/CanvasWindow.h"

#include "platform/render/Gl.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sb {

namespace {

constexpr const char* kCanvas = "#canvas";
using Kind = backend::WindowEvent::Kind;

CanvasWindow* self(void* user) {
    return static_cast<CanvasWindow*>(user);
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    CanvasWindow* w = self(user);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        // The list also holds fingers that did not cause this event; without this test a resting
        // finger would send a Down or Up whenever another one moved on or off the screen.
        if (!t.isChanged) continue;
        backend::WindowEvent ev;
        ev.kind = Kind::Pointer;
        const bool lifting = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
        ev.phase = type == EMSCRIPTEN_EVENT_TOUCHSTART ? PointerPhase::Down
                   : lifting                           ? PointerPhase::Up
                                                       : PointerPhase::Drag;
        // On a lift this both looks up the number and frees it, so it must run once per changed
        // finger.
        ev.pointerId = w->fingerPointer(t.identifier, lifting);
        ev.position = w->toDrawable(static_cast<double>(t.targetX), static_cast<double>(t.targetY));
        w->push(ev);
    }
    // Browsers unlock sound and fullscreen on a finished tap, so the gesture follows the Up
    // events; a cancelled touch gives none.
    if (type == EMSCRIPTEN_EVENT_TOUCHEND) w->push({Kind::UserGesture});
    return EM_TRUE; // no scrolling, zooming, or mouse events made up from the touch
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    CanvasWindow* w = self(user);
    backend::WindowEvent ev;
    ev.kind = Kind::Pointer;
    ev.position = w->toDrawable(static_cast<double>(e->targetX), static_cast<double>(e->targetY));
    // `button` is the index of the button that changed, with 0 for the left one, while `buttons`
    // below is a bit mask of those held. Left and right held together give 3, and 3 & 1 still
    // counts as a left drag.
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN && e->button == 0) {
        ev.phase = PointerPhase::Down;
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP && e->button == 0) {
        ev.phase = PointerPhase::Up;
        w->push(ev);
        w->push({Kind::UserGesture});
        return EM_TRUE;
    } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE && (e->buttons & 1)) {
        ev.phase = PointerPhase::Drag;
    } else {
        // Hovering and the other buttons produce no event and keep their browser behaviour.
        return EM_FALSE;
    }
    w->push(ev);
    return EM_TRUE;
}

EM_BOOL onKey(int, const EmscriptenKeyboardEvent* e, void* user) {
    if (std::strcmp(e->key, "F9") == 0) {
        self(user)->push({Kind::Debugger});
        return EM_TRUE;
    }
    self(user)->push({Kind::UserGesture});
    // Other keys count as a user gesture but are not consumed, so browser shortcuts keep working.
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
    backend::WindowEvent ev{Kind::Pause};
    ev.active = e->hidden != 0;
    // A hidden page may get no further animation frames, so a queued pause could wait unseen until
    // the page is shown again.
    self(user)->pushUrgent(ev);
    return EM_FALSE;
}

EM_BOOL onContextLost(int, const void*, void* user) {
    self(user)->setContextLost(true);
    return EM_TRUE; // the default would forbid the browser to give the context back
}

EM_BOOL onContextRestored(int, const void*, void* user) {
    self(user)->setContextLost(false);
    return EM_TRUE;
}

// Registered for both focus and blur; the event type tells which one happened.
EM_BOOL onFocus(int type, const EmscriptenFocusEvent*, void* user) {
    backend::WindowEvent ev{Kind::Focus};
    ev.active = type == EMSCRIPTEN_EVENT_FOCUS;
    self(user)->push(ev);
    return EM_FALSE;
}

} // namespace

} // namespace sb

// The page going away: `pagehide` (which, unlike `beforeunload`, phones fire reliably). A page
// restored from the back-forward cache after it had quit starts again from a fresh load.
extern "C" EMSCRIPTEN_KEEPALIVE void sb_web_page_hide(sb::CanvasWindow* window) {
    // Comes from the pagehide listener with the raw pointer given to sb_listen_page_hide, so the
    // window must still exist.
    window->pushUrgent({sb::backend::WindowEvent::Kind::Quit});
}

// clang-format off
EM_JS(void, sb_listen_page_hide, (void* window), {
    Module.sbPageHide = function() { _sb_web_page_hide(window); };
    addEventListener("pagehide", Module.sbPageHide);
    addEventListener("pageshow", function(e) { if (e.persisted) location.reload(); });
});
EM_JS(void, sb_forget_page_hide, (), {
    if (Module.sbPageHide) removeEventListener("pagehide", Module.sbPageHide);
    Module.sbPageHide = null;
});
// The page's env(safe-area-inset-*) as a probe element's padding (the page's style sheet gives
// it; made here if the page has none), in CSS pixels: top, right, bottom, left.
EM_JS(void, sb_safe_insets, (double* out), {
  var probe = document.getElementById("safe-area");
  if (!probe) {
    probe = document.createElement("div");
    probe.id = "safe-area";
    probe.style.cssText = "position: fixed; left: 0; top: 0; width: 0; height: 0; visibility: hidden; " +
      "pointer-events: none; padding: env(safe-area-inset-top, 0px) env(safe-area-inset-right, 0px) " +
      "env(safe-area-inset-bottom, 0px) env(safe-area-inset-left, 0px)";
    document.body.appendChild(probe);
  }
  var s = getComputedStyle(probe);
  var px = function (v) { var n = parseFloat(v); return isFinite(n) && n > 0 ? n : 0; };
  HEAPF64[(out >> 3) + 0] = px(s.paddingTop);
  HEAPF64[(out >> 3) + 1] = px(s.paddingRight);
  HEAPF64[(out >> 3) + 2] = px(s.paddingBottom);
  HEAPF64[(out >> 3) + 3] = px(s.paddingLeft);
});
EM_JS(int, sb_is_fullscreen, (), { return document.fullscreenElement ? 1 : 0; });
EM_JS(void, sb_toggle_fullscreen, (), {
    if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
    else if (document.documentElement.requestFullscreen)
        document.documentElement.requestFullscreen().catch(function() {});
});
// clang-format on

namespace sb {

std::unique_ptr<CanvasWindow> CanvasWindow::open(const backend::WindowOptions&, std::string& error) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.antialias = EM_TRUE;
    attrs.premultipliedAlpha = EM_FALSE;
    std::unique_ptr<CanvasWindow> w(new CanvasWindow());
    w->context_ = emscripten_webgl_create_context(kCanvas, &attrs);
    if (w->context_ <= 0) {
        error = "this browser has no WebGL 2";
        return nullptr;
    }
    emscripten_webgl_make_context_current(w->context_);
    w->fitCanvas();
    void* user = w.get();
    emscripten_set_touchstart_callback(kCanvas, user, EM_TRUE, onTouch);
    emscripten_set_touchmove_callback(kCanvas, user, EM_TRUE, onTouch);
    emscripten_set_touchend_callback(kCanvas, user, EM_TRUE, onTouch);
    emscripten_set_touchcancel_callback(kCanvas, user, EM_TRUE, onTouch);
    emscripten_set_mousedown_callback(kCanvas, user, EM_TRUE, onMouse);
    emscripten_set_mousemove_callback(kCanvas, user, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(kCanvas, user, EM_TRUE, onMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, user, EM_TRUE, onKey);
    emscripten_set_visibilitychange_callback(user, EM_TRUE, onVisibility);
    emscripten_set_webglcontextlost_callback(kCanvas, user, EM_TRUE, onContextLost);
    emscripten_set_webglcontextrestored_callback(kCanvas, user, EM_TRUE, onContextRestored);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, user, EM_TRUE, onFocus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, user, EM_TRUE, onFocus);
    sb_listen_page_hide(user);
    return w;
}

CanvasWindow::~CanvasWindow() {
    sb_forget_page_hide();
    // Drops all handlers registered through the html5 API on the page, not just those of this
    // window.
    emscripten_html5_remove_all_event_listeners();
    if (context_ > 0) emscripten_webgl_destroy_context(context_);
}

void CanvasWindow::setContextLost(bool lost) {
    if (lost_ && !lost) ++restores_;
    lost_ = lost;
}

void CanvasWindow::push(const backend::WindowEvent& event) {
    queue_.push_back(event);
}

// With a handler in urgent_ the event is delivered inside the browser callback, ahead of whatever
// is still queued; otherwise it takes its turn in the queue.
void CanvasWindow::pushUrgent(const backend::WindowEvent& event) {
    if (urgent_) {
        urgent_(event);
    } else {
        queue_.push_back(event);
    }
}

// A finger keeps its number until it lifts. Browser fingers 17 and 42 become pointers 1 and 2;
// after 17 lifts, 42 is still 2 and the next new finger gets 1.
int CanvasWindow::fingerPointer(long identifier, bool lifting) {
    auto it = fingers_.find(identifier);
    int id = 0;
    if (it != fingers_.end()) {
        id = it->second;
    } else {
        // The lowest free number: a second finger is pointer 2 while the first stays down.
        for (id = 1;; ++id) {
            bool taken = false;
            for (const auto& [finger, pointer] : fingers_)
                taken = taken || pointer == id;
            if (!taken) break;
        }
        fingers_[identifier] = id;
    }
    if (lifting) fingers_.erase(identifier);
    return id;
}

glm::vec4 CanvasWindow::safeInsets() const {
    const double kx = cssSize_.x > 0 ? size_.x / cssSize_.x : 1.0;
    const double ky = cssSize_.y > 0 ? size_.y / cssSize_.y : 1.0;
    return {static_cast<float>(cssInsets_.x * ky), static_cast<float>(cssInsets_.y * kx),
            static_cast<float>(cssInsets_.z * ky), static_cast<float>(cssInsets_.w * kx)};
}

// A 400x800 CSS canvas with an 800x1600 buffer gives factors of 2, so (100, 50) becomes (200,
// 100).
glm::vec2 CanvasWindow::toDrawable(double cssX, double cssY) const {
    const double kx = cssSize_.x > 0 ? size_.x / cssSize_.x : 1.0;
    const double ky = cssSize_.y > 0 ? size_.y / cssSize_.y : 1.0;
    return {static_cast<float>(cssX * kx), static_cast<float>(cssY * ky)};
}

// The drawing buffer is the canvas's on-screen size times the render scale: the device's pixel
// ratio where the frame time allows, never more than kMaxScale (beyond two device pixels per CSS
// pixel a phone's screen shows no sharper picture, and at three the fill costs 2.25 times as
// much), never less than one (the picture of a DPR 1 screen). The scale follows the measured
// frame interval: a quarter of a second of frames slower than 20 ms (below 50 a second) takes it
// down a step, five seconds at 60 a second put it back up a step.
void CanvasWindow::fitCanvas() {
    const double now = emscripten_get_now();
    // A gap of half a second is a page that was hidden or held, not a frame.
    if (lastFrameMs_ > 0.0 && now - lastFrameMs_ < 500.0) {
        const double ms = now - lastFrameMs_;
        frameMs_ = frameMs_ <= 0.0 ? ms : frameMs_ * 0.9 + ms * 0.1;
        slowMs_ = frameMs_ > 20.0 ? slowMs_ + ms : 0.0;
        fastMs_ = frameMs_ < 17.5 ? fastMs_ + ms : 0.0;
    }
    lastFrameMs_ = now;
    const double ratio = emscripten_get_device_pixel_ratio();
    const double top = std::clamp(ratio, 1.0, kMaxScale);
    if (scale_ <= 0.0) scale_ = top;
    if (slowMs_ > 250.0 && scale_ > 1.0) {
        scale_ = std::max(1.0, scale_ - kScaleStep);
        slowMs_ = 0.0;
        frameMs_ = 0.0; // measured again at the new size
    } else if (fastMs_ > 5000.0 && scale_ < top) {
        scale_ = std::min(top, scale_ + kScaleStep);
        fastMs_ = 0.0;
    }
    scale_ = std::min(scale_, top);

    double w = 0, h = 0;
    emscripten_get_element_css_size(kCanvas, &w, &h);
    if (w <= 0 || h <= 0) return;
    if (glm::dvec2(w, h) != cssSize_ || framesSinceInsets_ < 0 || ++framesSinceInsets_ >= 60) {
        double insets[4] = {0.0, 0.0, 0.0, 0.0};
        sb_safe_insets(insets);
        // Never more than a third of the canvas on one edge, whatever the page says.
        cssInsets_ = {std::clamp(insets[0], 0.0, h / 3.0), std::clamp(insets[1], 0.0, w / 3.0),
                      std::clamp(insets[2], 0.0, h / 3.0), std::clamp(insets[3], 0.0, w / 3.0)};
        framesSinceInsets_ = 0;
    }
    cssSize_ = {w, h};
    const glm::ivec2 want{static_cast<int>(std::lround(w * scale_)),
                          static_cast<int>(std::lround(h * scale_))};
    int bw = 0, bh = 0;
    emscripten_get_canvas_element_size(kCanvas, &bw, &bh);
    if (want != glm::ivec2(bw, bh)) emscripten_set_canvas_element_size(kCanvas, want.x, want.y);
    size_ = want;
}

bool CanvasWindow::pollEvent(backend::WindowEvent& event) {
    if (queue_.empty()) {
        // The canvas is refitted only once the queue is drained, so callers must poll until false
        // for a resize to take effect.
        fitCanvas();
        return false;
    }
    event = queue_.front();
    queue_.pop_front();
    return true;
}

void CanvasWindow::toggleFullscreen() {
    sb_toggle_fullscreen();
}

bool CanvasWindow::fullscreen() const {
    return sb_is_fullscreen() != 0;
}

std::string CanvasWindow::description() const {
    auto str = [](GLenum e) {
        // glGetString can return null, from which a std::string must not be built.
        const auto* s = reinterpret_cast<const char*>(glGetString(e));
        return std::string(s ? s : "?");
    };
    return str(GL_RENDERER) + ", " + str(GL_VERSION) + ", canvas " + std::to_string(size_.x) + "x" +
           std::to_string(size_.y);
}

} // namespace sb
