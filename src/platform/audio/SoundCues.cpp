/*
 * Fetches the SoundCues that the engine context holds as class state.
 */
#include "platform/audio/SoundCues.h"

#include "platform/context/EngineContext.h"

namespace sb {

SoundCues& SoundCues::of(EngineContext& engine) {
    return engine.classState<SoundCues>();
}

} // namespace sb
