#include "platform/ui/RectTransform.h"

#include "platform/input/Screen.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"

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
    const glm::vec2 aMin = pMin + pSize * anchorMin;
    const glm::vec2 aMax = pMin + pSize * anchorMax;
    const glm::vec2 size = (aMax - aMin) + sizeDelta;
    const glm::vec2 pivotPoint = aMin + (aMax - aMin) * pivot + anchoredPosition;
    const glm::vec2 corner = pivotPoint - size * pivot;
    return {corner.x, corner.y, size.x, size.y};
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
