#pragma once

#include "platform/scene/Component.h"

namespace sb {

// Marks the knife's free rotation: the knife switches it off while the blade is in the bag and
// on again when the blade leaves. It has no behaviour of its own.
class KnifeRotation : public Component {};

} // namespace sb
