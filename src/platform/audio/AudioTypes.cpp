/*
 * Registers AudioSource by name with its five public fields, and exposes play() and stop() as the
 * operations "Play" and "Stop", whose capitals differ from the method names.
 */
#include "platform/audio/AudioTypes.h"

#include "platform/audio/AudioSource.h"
#include "platform/content/Registration.h"

namespace sb {

void registerAudioTypes(Registry& r) {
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
