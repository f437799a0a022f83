/*
 * Keeps a count of pressed pointers and passes their positions on as bus events. Presses and
 * releases are raised whatever the count is; the count gates drags alone.
 */
#include "play/PointerDrag.h"

#include "core/EventManager.h"

namespace sb {

namespace {
void raise(std::string_view name, glm::vec2 position) {
    EventParam p;
    p.ParamVector2 = position;
    EventManager::TriggerEvent(name, p);
}
} // namespace

void PointerDrag::onEnable() {
    pointerCountCurrent = 0;
}
void PointerDrag::onDisable() {
    pointerCountCurrent = 0;
}
void PointerDrag::onApplicationFocus(bool focused) {
    // Releases that happen while the window is away never arrive.
    if (!focused) pointerCountCurrent = 0;
}

void PointerDrag::onPointerDown(const PointerEventData& e) {
    ++pointerCountCurrent;
    raise(EventName::PointerDown, e.pressPosition);
}

// A release can follow a reset of the count, and the guard then keeps it from falling to -1.
void PointerDrag::onPointerUp(const PointerEventData& e) {
    if (pointerCountCurrent > 0) --pointerCountCurrent;
    raise(EventName::PointerUp, e.position);
}

void PointerDrag::onDrag(const PointerEventData& e) {
    if (pointerCountCurrent == pointerCount) raise(EventName::PointerDrag, e.position);
}

} // namespace sb
