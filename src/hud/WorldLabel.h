#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"

#include <string>

namespace sb {

// On a Text of the HUD: the world of the level in play, "WORLD 3", from the level the level
// manager loads (worlds of 20 levels, core/Worlds.h).
class WorldLabel : public Component {
public:
    static std::string textFor(int level);

    void onCreate() override;
    void onDestroy() override;
    void CurNextLevel(EventParam p);
};

} // namespace sb
