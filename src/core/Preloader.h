#pragma once

#include "platform/scene/Component.h"
#include "platform/time/Routine.h"

namespace sb {

// The first scene's only job: after a short pause, hand over to "Main".
class Preloader : public Component {
public:
    void onStart() override;
    Routine LoadMainSceneRoutine();

    static constexpr float kDelay = 0.5f;
    static constexpr const char* kMainScene = "Main";
};

} // namespace sb
