/*
 * Tracks whether a pointer holds the button, derives the tint from that, and raises onClick if the
 * button may act.
 */
#include "platform/ui/Button.h"

#include "platform/scene/GameObject.h"

namespace sb {

Image* Button::image() const {
    if (Image* i = targetGraphic.get()) return i;
    return gameObject().getComponent<Image>();
}

Color Button::tint() const {
    if (!interactable) return disabledColor;
    return pressed_ ? pressedColor : Color::white();
}

void Button::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    onClick.invoke(engine());
}

void Button::onPointerDown(const PointerEventData&) {
    // A press begun while not interactable stays unpressed, even if the button becomes
    // interactable before release.
    pressed_ = interactable;
}

void Button::onPointerUp(const PointerEventData&) {
    pressed_ = false;
}

} // namespace sb
