/*
 * Steps along the x list first, so the y step starts from whatever position and index that one
 * left.
 */
#include "play/movers/BucketMovement.h"

#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"
#include "play/movers/Waypoints.h"

namespace sb {

void BucketMovement::onFrame() {
    const float dt = time().deltaTime;
    if (xDuzlemindeHareket) waypointStep(transform(), XwayPoints, current, WPradius, speed, dt);
    if (yDuzlemindeHareket) waypointStep(transform(), YwayPoints, current, WPradius, speed, dt);
}

} // namespace sb
