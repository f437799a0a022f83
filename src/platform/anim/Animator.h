#pragma once

#include "platform/scene/Component.h"

#include <string>

namespace sb {

// Stand-in for an animation state machine: it names the state it plays and counts that
// state's time while enabled. Disabling it freezes the animation where it is.
class Animator : public Component {
public:
    std::string state = "Idle";
    float speed = 1.f;

    void play(const std::string& stateName);
    const std::string& currentState() const { return state; }
    float stateTime() const { return stateTime_; }

    void onFrame() override;

private:
    float stateTime_ = 0.f;
};

} // namespace sb
