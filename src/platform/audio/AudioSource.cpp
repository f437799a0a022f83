/*
 * Turns an audio source's fields into play requests for the engine's backend and stops the sound
 * when the component is disabled. The id is taken on the first play that gets through, so 0 means
 * the source has never played, and stop() and isPlaying() return early on it.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioSystem.h"
#include "platform/context/EngineContext.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/time/Time.h"

namespace sb {

void AudioSource::play() {
    if (!isActiveAndEnabled()) return;
    World* w = gameObject().world();
    if (!w) return;
    AudioSystem& audio = AudioSystem::of(w->engine());
    if (id_ == 0) id_ = audio.nextSourceId();
    AudioPlay p;
    p.source = id_;
    p.clip = clip;
    p.pitch = pitch;
    p.volume = volume;
    p.loop = loop;
    p.object = name();
    p.frame = w->engine().time().frameCount;
    audio.backend().play(p);
}

void AudioSource::stop() {
    if (id_ == 0) return;
    if (World* w = gameObject().world()) {
        // Looks the system up instead of calling of(), so stopping does not create one.
        if (auto* audio = w->engine().system<AudioSystem>()) audio->backend().stop(id_);
    }
}

bool AudioSource::isPlaying() const {
    if (id_ == 0) return false;
    World* w = gameObject().world();
    auto* audio = w ? w->engine().system<AudioSystem>() : nullptr;
    return audio && audio->backend().isPlaying(id_);
}

void AudioSource::onEnable() {
    if (playOnAwake) play();
}

void AudioSource::onDisable() {
    stop();
}

} // namespace sb
