#pragma once

#include "platform/context/EngineContext.h"
#include "platform/render/Painters.h"
#include "platform/render/Renderer.h"
#include "platform/ui/DrawList.h"
#include "platform/ui/Rect.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sb {

// Draws each frame at the engine's render point: the scene painter's world, the UI draw list over
// it, or the overlay instead of both while it is active; a short shake when haptics play. The
// program gives it its painters; the window loop tells it where the game view lies in the
// drawable.
class RenderSystem : public EngineSystem {
public:
    explicit RenderSystem(EngineContext& engine) : engine_(&engine) {}
    static RenderSystem* of(EngineContext& engine) { return engine.system<RenderSystem>(); }

    bool init(std::string& error) { return renderer_.init(error); }
    void setTarget(int drawableW, int drawableH, const Rect& view);
    void setScenePainter(std::unique_ptr<ScenePainter> p) { scene_ = std::move(p); }
    void setOverlay(std::unique_ptr<ScreenOverlay> o) { overlay_ = std::move(o); }
    void setSprites(std::unique_ptr<SpriteSource> s) {
        sprites_ = std::move(s);
        renderer_.setSprites(sprites_.get());
    }

    // A press dispatched this frame (a window's or a script's) skips the effects on screen.
    void beforeFrame() override;
    void render() override;

    Renderer& renderer() { return renderer_; }
    ScenePainter* scenePainter() { return scene_.get(); }
    // The overlay, null when the program has none.
    ScreenOverlay* overlay() { return overlay_.get(); }
    std::int64_t framesDrawn() const { return drawn_; }
    // CPU seconds spent issuing draws, summed over every frame drawn (for frame-rate figures).
    double renderSeconds() const { return renderSeconds_; }

    // The game view of a drawable: all of it when it is at least as tall as the portrait shape,
    // else the portrait view centred with bars at the sides.
    static Rect letterbox(int drawableW, int drawableH, float aspect = 540.f / 960.f);
    static constexpr Color kLetterbox = Color::rgb(0x5FA9D6);

    // Shakes the whole view for `seconds` by up to `pixels` reference pixels (a win's jolt).
    void shake(double seconds, float pixels);
    // A tap ends the short effects at once: panels stand at full size, and the scene painter
    // ends its own (a flash, a burst).
    void skipEffects();

private:
    glm::vec2 shakeOffset();
    void paintUi();

    // When each top-level UI element (a child of a canvas) came on screen, for the fade-in.
    struct Shown {
        double since = 0.0;
        std::int64_t lastFrame = 0;
    };
    std::unordered_map<const GameObject*, Shown> shown_;
    UiDrawList drawList_;

    EngineContext* engine_;
    Renderer renderer_;
    std::unique_ptr<ScenePainter> scene_;
    std::unique_ptr<ScreenOverlay> overlay_;
    std::unique_ptr<SpriteSource> sprites_;
    int drawableW_ = 540, drawableH_ = 960;
    Rect view_{0, 0, 540, 960};
    int impactsSeen_ = 0;
    std::uint64_t pressesSeen_ = 0;
    double shakeUntil_ = 0.0;
    double shakeSeconds_ = 0.12;
    float shakePixels_ = 3.f;
    std::int64_t drawn_ = 0;
    double renderSeconds_ = 0.0;
};

} // namespace sb
