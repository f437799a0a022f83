#pragma once

#include "platform/scene/Ref.h"
#include "platform/ui/BindableEvent.h"
#include "platform/ui/Image.h"

namespace sb {

// A pressable element. A press and a release over the same button click it: the click runs
// the bindings of onClick, then its code listeners. A button that is not interactable, or
// not active and enabled, takes presses (nothing behind it sees them) but never clicks.
class Button : public Component {
public:
    bool interactable = true;
    CompRef<Image> targetGraphic; // the button's own image; the image on its object when unset
    // Tints the renderer multiplies into the image's colour.
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    BindableEvent<> onClick;

    Image* image() const;
    bool isPressed() const { return pressed_; }
    // The tint to draw with now.
    Color tint() const;

    // Clicks as the pointer would (nothing when not interactable or not active and enabled).
    void click();

    void onPointerDown(const PointerEventData&) override;
    void onPointerUp(const PointerEventData&) override;
    void onDisable() override { pressed_ = false; }

private:
    bool pressed_ = false;
};

} // namespace sb
