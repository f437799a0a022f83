/*
 * Moves a store page's content sideways so that it comes to rest on one panel at a time. Enabling
 * the page resets the content, lays out the active panels and counts them. onEndDrag uses that
 * count to ignore drags past the ends and turns the others into a direction; Scroll then measures
 * how far the content is from a panel's rest position, and ScrollCo covers the remaining distance
 * over several frames.
 */
#include "store/ZenkStoreScroll.h"

#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"

namespace sb {

float ZenkStoreScroll::contentX() const {
    const RectTransform* c = contentParent.get();
    return c ? c->anchoredPosition.x : 0.f;
}

void ZenkStoreScroll::onCreate() {
    if (const RectTransform* canvas = canvasRect.get()) referenceScreenWidth = canvas->width();
    scrollRect = CompRef<ScrollRect>(gameObject().getComponent<ScrollRect>());
    defaultPosX = contentX();
    ready = true;
}

void ZenkStoreScroll::onStart() {
    startRoutine(ReadDefaultPositionLater());
}

Routine ZenkStoreScroll::ReadDefaultPositionLater() {
    // Until this wait ends, the reading taken in onCreate is the rest position in use.
    co_await WaitRealSeconds(kSettleSeconds);
    defaultPosX = contentX();
}

void ZenkStoreScroll::onEnable() {
    // Before onCreate the width and rest position are still 0, so the layout would stack the
    // panels at 0.
    if (!ready) return;
    ResetPosition();
    SetContentAlignment();
}

void ZenkStoreScroll::onDisable() {
    // Hiding the page ends its routines; a snap cut short must not block every later one.
    stopAllRoutines();
    scrollWorking = false;
}

void ZenkStoreScroll::ResetPosition() {
    if (RectTransform* c = contentParent.get()) c->anchoredPosition.x = defaultPosX;
}

// Inactive panels leave no gap: with width 1000 and the second of three inactive, the others sit
// at 0 and 1000 and contentCount is 2. Only onEnable calls this, so a panel switched on later gets
// its place at the next enable.
void ZenkStoreScroll::SetContentAlignment() {
    RectTransform* content = contentParent.get();
    if (!content || content->transform().childCount() == 0) return;
    const float w = referenceScreenWidth;
    int i = 0;
    for (Transform* child : content->transform().children()) {
        GameObject& panel = child->gameObject();
        if (!panel.activeSelf()) continue;
        if (auto* rt = panel.getComponent<RectTransform>()) {
            rt->anchoredPosition.x = w * static_cast<float>(i);
            // The panel keeps its height; only its width becomes one page.
            rt->sizeDelta.x = w;
        }
        ++i;
    }
    contentCount = i;
    content->sizeDelta = {w * static_cast<float>(i), 0.f};
}

void ZenkStoreScroll::onEndDrag(const PointerEventData&) {
    const float x = contentX();
    // Past either end the scroll view's own rules bring the content back.
    if (x < restPosition(contentCount - 1) || x > defaultPosX) return;
    const ScrollRect* view = scrollRect.get();
    const float velocity = view ? view->velocity().x : 0.f;
    // A release with no speed counts as backward.
    Scroll(velocity >= 0.f);
}

void ZenkStoreScroll::Scroll(bool backward) {
    if (scrollWorking) return;
    const float x = contentX();
    float beginDiff = 0.f;
    if (backward) {
        // With width 1000 and rest position 0, x = -700 stops at j = 1 with beginDiff 300, so
        // ScrollCo moves +700 to 0. The tolerance makes -1010 count as resting on panel 1 too.
        for (int j = 0; j <= contentCount; ++j) {
            if (x > restPosition(j) - kSnapTolerance) {
                beginDiff = x - restPosition(j);
                break;
            }
        }
        startRoutine(ScrollCo(+1, beginDiff));
    } else {
        // With the same numbers, x = -300 gives i = 0 and beginDiff -300, a move of -700 to -1000.
        // At -990 panel 1 counts as reached, so the target is panel 2, 1010 away.
        for (int i = 0; i < contentCount; ++i) {
            if (x > restPosition(i + 1) + kSnapTolerance) {
                beginDiff = x - restPosition(i);
                break;
            }
        }
        startRoutine(ScrollCo(-1, beginDiff));
    }
}

Routine ZenkStoreScroll::ScrollCo(int dir, float beginDiff) {
    if (ScrollRect* view = scrollRect.get()) view->stopMovement();
    const float d = static_cast<float>(dir);
    const float target = referenceScreenWidth - beginDiff * d;
    float moved = 0.f;
    float overshoot = 0.f;
    scrollWorking = true;
    const Time& time = Component::time();
    while (moved < target) {
        const float dt = time.unscaledDeltaTime;
        moved += dt * target * scrollSpeed;
        // The last step usually goes too far; taking the excess off lands the content exactly on
        // the rest position. Steps scale with target, so a snap lasts about 1 / scrollSpeed
        // seconds at any distance.
        if (moved > target) overshoot = moved - target;
        if (RectTransform* c = contentParent.get()) {
            c->anchoredPosition.x += scrollSpeed * dt * target * d - overshoot * d;
        }
        co_await EndOfFrame{};
    }
    scrollWorking = false;
}

} // namespace sb
