#pragma once

#include "platform/scene/Component.h"

namespace sb {

// On the full-screen touch area: turns pointer down, drag and up into the bus events that the
// knife and the boards follow. Drags pass only while exactly `pointerCount` pointers are down.
class PointerDrag : public Component {
public:
    int pointerCount = 1;
    int pointerCountCurrent = 0;

    void onEnable() override;
    void onDisable() override;
    void onApplicationFocus(bool focused) override;
    void onPointerDown(const PointerEventData& e) override;
    void onPointerUp(const PointerEventData& e) override;
    void onDrag(const PointerEventData& e) override;
};

} // namespace sb
