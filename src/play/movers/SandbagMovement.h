#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace sb {

class Animator;

// A sandbag that travels along its waypoints until the stage's first tear, where it stops for
// good. Two operations are left for designer wiring: stopping the bag's animation and a short
// drop of the bag.
class SandbagMovement : public Component {
public:
    static constexpr float SandBagMoveY = 2.f;   // drop distance of SandbagMoveY
    static constexpr float kDropDuration = 0.3f; // seconds

    // Designer data.
    bool xDuzlemindeHareket = false;
    std::vector<ObjRef> XwayPoints;
    float speed = 1.f;

    int current = 0;
    float WPradius = 1.f;
    CompRef<Animator> animator;

    void FirstTear(EventParam);
    void AnimStop();
    void SandbagMoveY();

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
};

} // namespace sb
