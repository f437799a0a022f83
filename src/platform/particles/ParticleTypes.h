#pragma once

namespace sb {
class Registry;

// Registers the particle emitter and its trigger and collision modules.
void registerParticleTypes(Registry& r);
} // namespace sb
