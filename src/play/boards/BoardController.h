#pragma once

#include "platform/scene/Component.h"

namespace sb {

// The root of a turning board group: while the player holds it, its parts (each direct child
// carries a BoardLeftMove) turn, and every such frame tells the knife to let go of its drag.
class BoardController : public Component {
public:
    bool _isRotating = false;

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onPressed() override;
    void onReleased() override;

private:
    void enableParts(bool on);
};

} // namespace sb
