#pragma once

#include "platform/scene/Component.h"

namespace sb {

// One part of a turning board group; it turns only while the group enables it, that is while
// the player holds the group.
class BoardLeftMove : public Component {
public:
    float speed = 100.f; // degrees per second

    // Designer data: Left turns about the local axis (0, 0, -1); Right, when Left is off, about
    // (0, 0, 1).
    bool Left = false;
    bool Right = false;

    void onFrame() override;
};

} // namespace sb
