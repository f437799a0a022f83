#pragma once

#include "platform/scene/Ref.h"

#include <vector>

namespace sb {

class Transform;

// One frame of travel along a closed list of waypoints: an object within `radius` of the
// waypoint it approaches takes the next one (wrapping to the first), then moves towards it by
// at most speed x dt without passing it. `current` may be shared by several lists; it wraps at
// the length of the list being walked.
void waypointStep(Transform& mover, const std::vector<ObjRef>& waypoints, int& current, float radius,
                  float speed, float dt);

} // namespace sb
