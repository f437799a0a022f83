/*
 * Gives the registry a string name and a member pointer for each designer setting of the emitter
 * and its two modules. Playback state such as the emission clock and the live particles is left
 * out.
 */
#include "platform/particles/ParticleTypes.h"

#include "platform/content/Registration.h"
#include "platform/particles/ParticleEmitter.h"

namespace sb {

// The module structs are described ahead of the emitter, which holds one of each by value.
void registerParticleTypes(Registry& r) {
    // An entry's index in colliders is its slot number, so order matters. The particle step
    // watches the first 32: with 40 entries, the last 8 are ignored.
    r.structType<ParticleTriggerModule>("ParticleTriggerModule")
        .field("enabled", &ParticleTriggerModule::enabled)
        .field("colliders", &ParticleTriggerModule::colliders);
    // When world is true the particle step ignores colliders and tests the physics world's
    // non-trigger ones.
    r.structType<ParticleCollisionModule>("ParticleCollisionModule")
        .field("enabled", &ParticleCollisionModule::enabled)
        .field("world", &ParticleCollisionModule::world)
        .field("colliders", &ParticleCollisionModule::colliders)
        .field("bounce", &ParticleCollisionModule::bounce)
        .field("dampen", &ParticleCollisionModule::dampen)
        .field("lifetimeLoss", &ParticleCollisionModule::lifetimeLoss)
        .field("radius", &ParticleCollisionModule::radius)
        .field("sendCollisionMessages", &ParticleCollisionModule::sendCollisionMessages);
    // The particle step, not this binding, treats a negative rateOverTime or maxParticles as 0.
    r.component<ParticleEmitter>("ParticleEmitter")
        .field("playOnAwake", &ParticleEmitter::playOnAwake)
        .field("looping", &ParticleEmitter::looping)
        .field("duration", &ParticleEmitter::duration)
        .field("rateOverTime", &ParticleEmitter::rateOverTime)
        .field("burstCount", &ParticleEmitter::burstCount)
        .field("startSpeed", &ParticleEmitter::startSpeed)
        .field("startLifetime", &ParticleEmitter::startLifetime)
        .field("startSize", &ParticleEmitter::startSize)
        .field("startColor", &ParticleEmitter::startColor)
        .field("maxParticles", &ParticleEmitter::maxParticles)
        .field("gravityModifier", &ParticleEmitter::gravityModifier)
        .field("direction", &ParticleEmitter::direction)
        .field("spread", &ParticleEmitter::spread)
        .field("trigger", &ParticleEmitter::trigger)
        .field("collision", &ParticleEmitter::collision)
        .operation("Play", &ParticleEmitter::play)
        .operation("Stop", &ParticleEmitter::stop);
}

} // namespace sb
