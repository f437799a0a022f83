#pragma once

#include "platform/physics/Collider.h"

namespace sb {

// A box in the object's local space: centre and size, scaled and rotated with the object.
class BoxCollider : public Collider {
public:
    glm::vec3 center{0.f};
    glm::vec3 size{1.f};

    OrientedBox worldBox() const override;
};

} // namespace sb
