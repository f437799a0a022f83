/*
 * Creates the engine's audio system on first request and swaps its backend, ignoring null so that
 * backend() can always dereference.
 */
#include "platform/audio/AudioSystem.h"
#include "platform/context/EngineContext.h"

namespace sb {

AudioSystem& AudioSystem::of(EngineContext& engine) {
    if (auto* s = engine.system<AudioSystem>()) return *s;
    return engine.addSystem(std::make_unique<AudioSystem>());
}

void AudioSystem::setBackend(std::unique_ptr<AudioBackend> backend) {
    if (backend) backend_ = std::move(backend);
}

} // namespace sb
