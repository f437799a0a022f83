#include "platform/render/RenderSystem.h"

#include "platform/haptics/Haptics.h"
#include "platform/ui/DrawList.h"

#include <cmath>

namespace sb {

Rect RenderSystem::letterbox(int drawableW, int drawableH, float aspect) {
    const float w = static_cast<float>(drawableW), h = static_cast<float>(drawableH);
    if (w <= 0.f || h <= 0.f) return {0, 0, 1, 1};
    if (w / h > aspect) {
        const float vw = std::round(h * aspect);
        return {std::floor((w - vw) * 0.5f), 0, vw, h};
    }
    const float vh = std::round(w / aspect);
    return {0, std::floor((h - vh) * 0.5f), w, vh};
}

void RenderSystem::setTarget(int drawableW, int drawableH, const Rect& view) {
    drawableW_ = drawableW;
    drawableH_ = drawableH;
    view_ = view;
}

glm::vec2 RenderSystem::shakeOffset() {
    Haptics* haptics = engine_->system<Haptics>();
    const double now = engine_->time().unscaledTime;
    if (haptics) {
        const int played = haptics->counts().rigidImpactsPlayed;
        if (played > impactsSeen_) shakeUntil_ = now + 0.12;
        impactsSeen_ = played;
    }
    if (now >= shakeUntil_) return {0.f, 0.f};
    // A few pixels at the reference size, quickly alternating.
    const float k = static_cast<float>((shakeUntil_ - now) / 0.12) * 3.f * view_.height / 960.f;
    const float t = static_cast<float>(now * 90.0);
    return {std::sin(t * 1.3f) * k, std::cos(t * 1.7f) * k};
}

void RenderSystem::render() {
    if (!renderer_.ready()) return;
    Engine& e = *engine_;
    renderer_.beginFrame(drawableW_, drawableH_, static_cast<int>(view_.x), static_cast<int>(view_.y),
                         static_cast<int>(view_.width), static_cast<int>(view_.height), kLetterbox,
                         shakeOffset());
    if (ads_.active(e)) {
        ads_.paint(e, renderer_);
    } else {
        stage_.paint(e, renderer_, sandPalette(sandSkin_));
        for (const UiDrawItem& item : collectUiDrawList(e)) {
            if (item.kind == UiDrawItem::Kind::Image) {
                renderer_.sprite(item.sprite, item.screen, item.color, item.fillMethod, item.fillAmount);
            } else {
                renderer_.text(item.text, item.font, item.fontSize, item.screen, item.color, item.alignment);
            }
        }
    }
    renderer_.endFrame();
    ++drawn_;
}

} // namespace sb
