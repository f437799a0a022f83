#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"

namespace sb {

// The camera of "Main": after every stage load it tells the level manager that the stage is
// ready, moves to the new stage and tells it again when the move is over.
class CameraMovement : public Component {
public:
    static constexpr float CameraOffset = 1.44f;
    static constexpr float MovementDuration = 0.f; // seconds

    void StageLoaded(EventParam p);

    void onCreate() override;
};

} // namespace sb
