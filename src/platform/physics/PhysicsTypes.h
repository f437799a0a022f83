#pragma once

namespace sb {
class Registry;

// Registers the engine's physics, particle, animation and audio components (and the curve and
// particle-module field kinds they use).
void registerPhysicsTypes(Registry& r);
} // namespace sb
