#pragma once

#include "platform/scene/Component.h"

namespace sb {

// Brings up the services that live outside the scenes before play begins: the ad manager, the
// frame rate, and the analytics client.
class GameController : public Component {
public:
    void onCreate() override;
};

} // namespace sb
