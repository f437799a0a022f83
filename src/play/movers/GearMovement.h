#pragma once

#include "platform/scene/Component.h"

namespace sb {

// A gear that turns about its own x axis for the whole stage.
class GearMovement : public Component {
public:
    float moveSpeed = 90.f; // degrees per second; designer data

    void onFrame() override;
};

} // namespace sb
