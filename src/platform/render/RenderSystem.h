#pragma once

#include "platform/engine/Engine.h"
#include "platform/render/AdOverlay.h"
#include "platform/render/Renderer.h"
#include "platform/render/StagePainter.h"
#include "platform/ui/Rect.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace sb {

// Draws each frame at the engine's render point: the stage, its particles, the UI draw list and
// the ad overlay, with a short shake when haptics play. The window loop tells it where the
// letterboxed game view lies in the drawable.
class RenderSystem : public EngineSystem {
public:
    explicit RenderSystem(Engine& engine) : engine_(&engine) {}
    static RenderSystem* of(Engine& engine) { return engine.system<RenderSystem>(); }

    bool init(std::string& error) { return renderer_.init(error); }
    void setTarget(int drawableW, int drawableH, const Rect& view);
    // The equipped sand skin (a particle item id; 0 for plain sand).
    void setSandSkin(int particleItem) { sandSkin_ = particleItem; }

    void render() override;

    Renderer& renderer() { return renderer_; }
    AdOverlay& adOverlay() { return ads_; }
    std::int64_t framesDrawn() const { return drawn_; }
    // CPU seconds spent issuing draws, summed over every frame drawn (for frame-rate figures).
    double renderSeconds() const { return renderSeconds_; }

    // The portrait view that fits a drawable, centred, with bars on the long side.
    static Rect letterbox(int drawableW, int drawableH, float aspect = 540.f / 960.f);
    static constexpr Color kLetterbox = Color::rgb(0x5FA9D6);

private:
    glm::vec2 shakeOffset();
    void paintUi();

    // When each top-level UI element (a child of a canvas) came on screen, for the fade-in.
    struct Shown {
        double since = 0.0;
        std::int64_t lastFrame = 0;
    };
    std::unordered_map<const GameObject*, Shown> shown_;

    Engine* engine_;
    Renderer renderer_;
    StagePainter stage_;
    AdOverlay ads_;
    int drawableW_ = 540, drawableH_ = 960;
    Rect view_{0, 0, 540, 960};
    int sandSkin_ = 0;
    int impactsSeen_ = 0;
    double shakeUntil_ = 0.0;
    std::int64_t drawn_ = 0;
    double renderSeconds_ = 0.0;
};

} // namespace sb
