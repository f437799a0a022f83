/*
 * Moves a content rectangle under a view by changing its anchoredPosition. During a drag, onDrag
 * places the content from the pointer while onFrame only samples the speed; once the drag ends,
 * onFrame pulls the content back to its edges or lets it glide. dragging_ decides which of the two
 * owns the position, and boundsOffset supplies the correction for both.
 */
#include "platform/ui/ScrollRect.h"

#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/util/MathUtil.h"

#include <cmath>

namespace sb {

namespace {
// Gives the shift that closes a gap at an edge, or zero. For a view 0..100 and content -250..50,
// the content ends 50 short, so the result is 50.
float axisOffset(float viewMin, float viewMax, float contentMin, float contentMax) {
    const float viewSize = viewMax - viewMin;
    const float contentSize = contentMax - contentMin;
    // Content smaller than the view rests against the view's start edge.
    if (contentSize <= viewSize) return viewMin - contentMin;
    if (contentMin > viewMin) return viewMin - contentMin;
    if (contentMax < viewMax) return viewMax - contentMax;
    return 0.f;
}
} // namespace

Rect ScrollRect::viewRect() const {
    if (const RectTransform* v = viewport.get()) return v->canvasRect();
    if (const auto* own = gameObject().getComponent<RectTransform>()) return own->canvasRect();
    return RectTransform::parentRectOf(engine(), &transform());
}

float ScrollRect::pointerScale() const {
    const Canvas* c = gameObject().getComponentInParent<Canvas>();
    return c ? c->scaleFactor() : 1.f;
}

glm::vec2 ScrollRect::boundsOffset() const {
    const RectTransform* c = content.get();
    if (!c) return glm::vec2(0.f);
    const Rect view = viewRect();
    const Rect r = c->canvasRect();
    glm::vec2 off{0.f};
    if (horizontal) off.x = axisOffset(view.x, view.x + view.width, r.x, r.x + r.width);
    if (vertical) off.y = axisOffset(view.y, view.y + view.height, r.y, r.y + r.height);
    return off;
}

void ScrollRect::onDrag(const PointerEventData& data) {
    RectTransform* c = content.get();
    if (!c) return;
    if (!dragging_) {
        dragging_ = true;
        velocity_ = glm::vec2(0.f);
        dragStartContent_ = c->anchoredPosition;
        // Measure from the press, so the first step of the drag is not lost.
        dragStartPointer_ = data.pressPosition;
        // Otherwise the first speed sample would include movement from before this drag.
        prevPosition_ = c->anchoredPosition;
    }
    const glm::vec2 moved = (data.position - dragStartPointer_) / pointerScale();
    // Rebuilt from the drag's start each time instead of added up, so clamping leaves no lasting
    // error: a pointer pulled past the edge must come back the same way before the content moves.
    glm::vec2 p = dragStartContent_;
    if (horizontal) p.x += moved.x;
    if (vertical) p.y += moved.y;
    c->anchoredPosition = p;
    // boundsOffset reads the content's current position, so the new one has to be stored first.
    if (movementType == MovementType::Clamped) c->anchoredPosition += boundsOffset();
}

void ScrollRect::onEndDrag(const PointerEventData&) {
    dragging_ = false;
    if (!inertia) velocity_ = glm::vec2(0.f);
}

// Without this reset, a drag cut off by disabling would leave onFrame in its sampling branch, and
// the next drag would continue from the old start.
void ScrollRect::onDisable() {
    dragging_ = false;
    velocity_ = glm::vec2(0.f);
}

void ScrollRect::onFrame() {
    RectTransform* c = content.get();
    if (!c) return;
    const float dt = time().unscaledDeltaTime;
    // Both the speed sample and the elastic step need a positive time; dt is a divisor below.
    if (dt <= 0.f) return;
    if (dragging_) {
        const glm::vec2 frameVelocity = (c->anchoredPosition - prevPosition_) / dt;
        // Smooths the speed over frames: at dt 0.02 the weight is 0.2, so a sample of 500 moves a
        // speed of 0 to 100. A pointer held still feeds in zeros, so the glide fades before
        // release.
        velocity_ = velocity_ + (frameVelocity - velocity_) * math::clamp01(dt * 10.f);
        prevPosition_ = c->anchoredPosition;
        return;
    }
    const glm::vec2 off = boundsOffset();
    const bool outside = off.x != 0.f || off.y != 0.f;
    if (outside && movementType == MovementType::Elastic) {
        // Covers a share of the remaining distance: dt 0.02 with elasticity 0.1 gives a fifth.
        // Zero elasticity takes the whole step and avoids dividing by zero.
        const float k = elasticity <= 0.f ? 1.f : math::clamp01(dt / elasticity);
        glm::vec2 step = off * k;
        // Snap the last sliver so the content comes to rest exactly on the edge.
        if (std::fabs(off.x - step.x) < 0.01f) step.x = off.x;
        if (std::fabs(off.y - step.y) < 0.01f) step.y = off.y;
        c->anchoredPosition += step;
        // A glide that crosses the edge ends here, so it does not work against the pull back.
        velocity_ = glm::vec2(0.f);
    } else if (outside && movementType == MovementType::Clamped) {
        c->anchoredPosition += off;
        velocity_ = glm::vec2(0.f);
    } else if (inertia && (velocity_.x != 0.f || velocity_.y != 0.f)) {
        // Raising the rate to dt makes the slowdown independent of frame rate: at 0.135, a speed
        // of 1000 is 135 after one second. Decay alone would not reach zero, hence the cut-off
        // below 1.
        velocity_ *= std::pow(decelerationRate, dt);
        if (std::fabs(velocity_.x) < 1.f) velocity_.x = 0.f;
        if (std::fabs(velocity_.y) < 1.f) velocity_.y = 0.f;
        c->anchoredPosition += velocity_ * dt;
    }
    prevPosition_ = c->anchoredPosition;
}

} // namespace sb
