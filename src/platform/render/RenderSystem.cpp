#include "platform/render/RenderSystem.h"

#include "platform/haptics/Haptics.h"
#include "platform/input/Input.h"
#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/DrawList.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sb {

Rect RenderSystem::letterbox(int drawableW, int drawableH, float aspect) {
    const float w = static_cast<float>(drawableW), h = static_cast<float>(drawableH);
    if (w <= 0.f || h <= 0.f) return {0, 0, 1, 1};
    if (w / h > aspect) {
        const float vw = std::round(h * aspect);
        return {std::floor((w - vw) * 0.5f), 0, vw, h};
    }
    // Taller than the portrait shape (a phone): the whole drawable; the UI anchors to its edges
    // and the camera widens its vertical field to keep the stage's width.
    return {0, 0, w, h};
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
        if (played > impactsSeen_ && now + 0.12 > shakeUntil_) shake(0.12, 3.f);
        impactsSeen_ = played;
    }
    if (now >= shakeUntil_) return {0.f, 0.f};
    // A few pixels at the reference size, quickly alternating.
    const float k =
        static_cast<float>((shakeUntil_ - now) / shakeSeconds_) * shakePixels_ * view_.height / 960.f;
    const float t = static_cast<float>(now * 90.0);
    return {std::sin(t * 1.3f) * k, std::cos(t * 1.7f) * k};
}

void RenderSystem::shake(double seconds, float pixels) {
    shakeSeconds_ = std::max(seconds, 1e-3);
    shakePixels_ = pixels;
    shakeUntil_ = engine_->time().unscaledTime + shakeSeconds_;
}

void RenderSystem::beforeFrame() {
    const std::uint64_t presses = engine_->input().presses();
    if (presses == pressesSeen_) return;
    pressesSeen_ = presses;
    skipEffects();
}

void RenderSystem::skipEffects() {
    for (auto& [object, shown] : shown_)
        shown.since = -1e9;
    shakeUntil_ = 0.0;
    if (scene_) scene_->skipEffects();
}

namespace {

// The element right below its canvas: a panel, a band, a button on its own.
const GameObject* topLevel(const GameObject* go) {
    while (go) {
        const Transform* parent = go->transform().parent();
        if (!parent) return go;
        if (parent->gameObject().getComponent<Canvas>()) return go;
        go = &parent->gameObject();
    }
    return nullptr;
}

} // namespace

// Whatever comes on screen fades in over 0.2 s; a panel over a dimmed screen also pops, from
// 70 % a little past its full size and back, about the middle of the view, over 0.35 s.
void RenderSystem::paintUi() {
    constexpr double kIn = 0.2, kPop = 0.35;
    const double now = engine_->time().unscaledTime;
    const std::int64_t frame = renderer_.frameNumber();
    const float vw = view_.width, vh = view_.height;
    const GameObject* group = nullptr;
    float alpha = 1.f, scale = 1.f;
    drawList_.collect(*engine_);
    for (const UiDrawItem& item : drawList_.items()) {
        Rect screen = item.screen;
        Color color = item.color;
        float fontSize = item.fontSize;
        const GameObject* top = topLevel(item.object);
        if (top != group) {
            group = top;
            auto [it, fresh] = shown_.try_emplace(top, Shown{now, frame});
            // Seen last frame: still on screen. Otherwise it has just (re)appeared.
            if (!fresh && it->second.lastFrame < frame - 1) it->second.since = now;
            it->second.lastFrame = frame;
            const float t = static_cast<float>(std::clamp((now - it->second.since) / kIn, 0.0, 1.0));
            const float ease = 1.f - (1.f - t) * (1.f - t);
            alpha = ease;
            const bool modal = item.object == top && item.kind == UiDrawItem::Kind::Image &&
                               item.screen.width >= vw - 1.f && item.screen.height >= vh - 1.f;
            // A panel pops: it grows from 70 % past its size and settles, over kPop.
            const float p = static_cast<float>(std::clamp((now - it->second.since) / kPop, 0.0, 1.0));
            const float back = 1.f + 2.7f * (p - 1.f) * (p - 1.f) * (p - 1.f) + 1.7f * (p - 1.f) * (p - 1.f);
            scale = modal ? 0.7f + 0.3f * back : 1.f;
        }
        color.a *= alpha;
        if (scale != 1.f && !(item.object == top)) {
            const float cx = vw * 0.5f, cy = vh * 0.5f;
            screen = {cx + (screen.x - cx) * scale, cy + (screen.y - cy) * scale, screen.width * scale,
                      screen.height * scale};
            fontSize *= scale;
        }
        if (item.kind == UiDrawItem::Kind::Image) {
            renderer_.sprite(item.sprite, screen, color, item.fillMethod, item.fillAmount);
        } else {
            renderer_.text(item.text, item.font, fontSize, screen, color, item.alignment);
        }
    }
    // Forget what has been gone a while, so a destroyed element's entry does not linger.
    std::erase_if(shown_, [frame](const auto& kv) { return kv.second.lastFrame < frame - 600; });
}

void RenderSystem::render() {
    if (!renderer_.ready()) return;
    const auto start = std::chrono::steady_clock::now();
    EngineContext& e = *engine_;
    renderer_.beginFrame(drawableW_, drawableH_, static_cast<int>(view_.x), static_cast<int>(view_.y),
                         static_cast<int>(view_.width), static_cast<int>(view_.height), kLetterbox,
                         shakeOffset());
    if (overlay_ && overlay_->active(e)) {
        overlay_->paint(e, renderer_);
    } else {
        if (scene_) scene_->paint(e, renderer_);
        paintUi();
        if (scene_) scene_->paintOver(e, renderer_);
    }
    renderer_.endFrame();
    ++drawn_;
    renderSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace sb
