/*
 * Describes the component and module types to the registry as text names paired with member
 * pointers. One function does it all in chained calls: the body and collider first, then the
 * particle modules and the emitter that uses them, then animation and audio. It keeps no state of
 * its own and writes only to the registry it is given.
 */
#include "platform/physics/PhysicsTypes.h"

#include "platform/anim/AnimationCurve.h"
#include "platform/anim/Animator.h"
#include "platform/anim/SkinnedMesh.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/Registration.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

namespace sb {

// The text names are separate from the C++ identifiers, so renaming a member leaves its registered
// name as it was. A new member is not registered until a line is added here.
void registerPhysicsTypes(Registry& r) {
    r.component<Rigidbody>("Rigidbody")
        .field("velocity", &Rigidbody::velocity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("useGravity", &Rigidbody::useGravity);
    // isTrigger is declared in Collider, hence the base-class member pointer. Collider itself has
    // no entry here, so another collider type would have to list the field in its own chain.
    r.component<BoxCollider>("BoxCollider")
        .field("isTrigger", &Collider::isTrigger)
        .field("center", &BoxCollider::center)
        .field("size", &BoxCollider::size);

    // The two module structs go through structType, not component, because an emitter holds them
    // as its trigger and collision fields.
    r.structType<ParticleTriggerModule>("ParticleTriggerModule")
        .field("enabled", &ParticleTriggerModule::enabled)
        .field("colliders", &ParticleTriggerModule::colliders);
    r.structType<ParticleCollisionModule>("ParticleCollisionModule")
        .field("enabled", &ParticleCollisionModule::enabled)
        .field("world", &ParticleCollisionModule::world)
        .field("colliders", &ParticleCollisionModule::colliders)
        .field("bounce", &ParticleCollisionModule::bounce)
        .field("dampen", &ParticleCollisionModule::dampen)
        .field("lifetimeLoss", &ParticleCollisionModule::lifetimeLoss)
        .field("radius", &ParticleCollisionModule::radius)
        .field("sendCollisionMessages", &ParticleCollisionModule::sendCollisionMessages);
    // Data members are bound with field and the callable play and stop with operation, whose names
    // start with a capital.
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

    r.component<SkinnedMesh>("SkinnedMesh").field("blendShapes", &SkinnedMesh::blendShapes);
    r.component<Animator>("Animator").field("state", &Animator::state).field("speed", &Animator::speed);
    // Play and Stop are also used by ParticleEmitter; here they are bound to the audio source's
    // own methods.
    r.component<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("pitch", &AudioSource::pitch)
        .field("volume", &AudioSource::volume)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .operation("Play", &AudioSource::play)
        .operation("Stop", &AudioSource::stop);
}

} // namespace sb
