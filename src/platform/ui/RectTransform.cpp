/*
 * Computes where a UI element lies by climbing its parents. canvasRect and parentRectOf call each
 * other until a Canvas or the screen supplies a rectangle, then each level places itself inside
 * the one above. Nothing is cached, so a changed anchor shows at the next call, and the cost grows
 * with nesting depth.
 */
#include "platform/ui/RectTransform.h"

#include "platform/input/Screen.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace sb {

namespace {
Rect screenAsCanvas(EngineContext& engine) {
    const Screen& s = Screen::of(engine);
    return {0.f, 0.f, s.width, s.height};
}
} // namespace

Rect RectTransform::parentRectOf(EngineContext& engine, const Transform* parent) {
    // Objects without a RectTransform between two UI elements pass their parent's rectangle on.
    for (const Transform* p = parent; p; p = p->parent()) {
        const GameObject& go = p->gameObject();
        // Canvas is tested before RectTransform, so an object with both ends the climb.
        if (const auto* c = go.getComponent<Canvas>()) return c->canvasRect();
        if (const auto* rt = go.getComponent<RectTransform>()) return rt->canvasRect();
    }
    return screenAsCanvas(engine);
}

Rect RectTransform::canvasRect() const {
    if (const auto* c = gameObject().getComponent<Canvas>()) return c->canvasRect();
    const Rect parent = parentRectOf(engine(), transform().parent());
    const glm::vec2 pMin = parent.min();
    const glm::vec2 pSize = parent.size();
    // With a parent 800 wide from x 0, anchors 0 and 1, sizeDelta -100, pivot 0.5 and no offset,
    // the width is 700, the pivot lands at 400 and the left corner at 50.
    const glm::vec2 aMin = pMin + pSize * anchorMin;
    const glm::vec2 aMax = pMin + pSize * anchorMax;
    const glm::vec2 size = (aMax - aMin) + sizeDelta;
    const glm::vec2 pivotPoint = aMin + (aMax - aMin) * pivot + anchoredPosition;
    const glm::vec2 corner = pivotPoint - size * pivot;
    Rect r{corner.x, corner.y, size.x, size.y};
    if (safeArea) keepInside(r);
    return r;
}

void RectTransform::keepInside(Rect& r) const {
    const Screen& screen = Screen::of(engine());
    const Canvas* c = canvas();
    const float s = c ? c->scaleFactor() : 1.f;
    if (!(s > 0.f)) return;
    // Insets are in pixels: 60 at scale 2 gives 30 canvas units. Negative and non-finite insets
    // count as zero.
    auto inset = [s](float px) { return std::isfinite(px) && px > 0.f ? px / s : 0.f; };
    const float top = inset(screen.insetTop), right = inset(screen.insetRight);
    const float bottom = inset(screen.insetBottom), left = inset(screen.insetLeft);
    // Each axis is handled alone. Anchors that neither span the parent nor sit wholly on one edge,
    // such as 0.5 and 0.5, leave that axis unmoved.
    if (anchorMin.x <= 0.f && anchorMax.x >= 1.f) {
        r.x += left;
        r.width = std::max(0.f, r.width - left - right);
    } else if (anchorMax.x <= 0.f) {
        r.x += left;
    } else if (anchorMin.x >= 1.f) {
        r.x -= right;
    }
    if (anchorMin.y <= 0.f && anchorMax.y >= 1.f) {
        r.y += bottom;
        r.height = std::max(0.f, r.height - top - bottom);
    } else if (anchorMax.y <= 0.f) {
        r.y += bottom;
    } else if (anchorMin.y >= 1.f) {
        r.y -= top;
    }
}

Rect RectTransform::screenRect() const {
    const Canvas* c = canvas();
    const float s = c ? c->scaleFactor() : 1.f;
    const Rect r = canvasRect();
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

Canvas* RectTransform::canvas() const {
    return gameObject().getComponentInParent<Canvas>();
}

} // namespace sb
