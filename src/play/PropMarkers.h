#pragma once

#include "platform/scene/Component.h"

namespace sb {

// Markers of the stage's props. They have no behaviour: the knife finds them when it collects
// the trigger objects of its streams, and the streams steer particles by the props' tags.
class PileOfSandController : public Component {};
class PipeController : public Component {};
class PortalController : public Component {};
class ZeminController : public Component {};

} // namespace sb
