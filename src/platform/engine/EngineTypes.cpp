/*
 * Passes one registry by reference through six folder-level registration functions in turn, so a
 * caller makes a single call and the steps share the same object.
 */
#include "platform/engine/EngineTypes.h"

#include "platform/anim/AnimTypes.h"
#include "platform/audio/AudioTypes.h"
#include "platform/camera/CameraTypes.h"
#include "platform/particles/ParticleTypes.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/ui/UiTypes.h"

namespace sb {

void registerEngineTypes(Registry& r) {
    registerUiTypes(r);
    registerCameraTypes(r);
    registerPhysicsTypes(r);
    registerParticleTypes(r);
    registerAnimTypes(r);
    registerAudioTypes(r);
}

} // namespace sb
