#pragma once

#include "platform/scene/Component.h"
#include "platform/ui/Image.h"

#include <glm/vec2.hpp>

namespace sb {

// A tutorial hand that draws the gesture it teaches: from where the designers put it, it
// presses (a short hold), drags by `travel` canvas units, lifts and fades, and starts again
// every `cycleSeconds`. Real time, so it keeps moving while a panel pauses the game.
class TutorialHand : public Component {
public:
    glm::vec2 travel{-180.f, 0.f};
    float cycleSeconds = 1.8f;

    void onStart() override;
    void onFrame() override;

private:
    glm::vec2 start_{0.f};
    float alpha_ = 1.f;
    bool started_ = false;
};

} // namespace sb
