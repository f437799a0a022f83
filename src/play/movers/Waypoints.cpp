#include "play/movers/Waypoints.h"

#include "platform/scene/GameObject.h"

#include <glm/geometric.hpp>

namespace sb {

void waypointStep(Transform& mover, const std::vector<ObjRef>& waypoints, int& current, float radius,
                  float speed, float dt) {
    const int n = static_cast<int>(waypoints.size());
    if (n == 0) return;
    // An index advanced on a longer list sharing it wraps into this one instead of running
    // past its end.
    if (current < 0 || current >= n) current = ((current % n) + n) % n;
    const glm::vec3 here = mover.position();
    const GameObject* target = waypoints[static_cast<std::size_t>(current)].get();
    if (target && glm::distance(here, target->transform().position()) < radius) current = (current + 1) % n;
    target = waypoints[static_cast<std::size_t>(current)].get();
    if (!target) return;
    const glm::vec3 to = target->transform().position() - here;
    const float length = glm::length(to);
    const float step = speed * dt;
    mover.setPosition(length <= step ? target->transform().position() : here + to * (step / length));
}

} // namespace sb
