/*
 * Rebuilds the world box from the current transform on every call.
 */
#include "platform/physics/BoxCollider.h"

#include "platform/scene/GameObject.h"

namespace sb {

OrientedBox BoxCollider::worldBox() const {
    return OrientedBox::fromLocal(transform().localToWorldMatrix(), center, size);
}

} // namespace sb
