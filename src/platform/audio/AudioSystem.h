#pragma once

#include "platform/audio/AudioBackend.h"
#include "platform/context/EngineSystem.h"

#include <memory>

namespace sb {

class EngineContext;

// Owns the engine's audio backend; headless until a platform installs its own.
class AudioSystem : public EngineSystem {
public:
    AudioSystem() : backend_(std::make_unique<HeadlessAudio>()) {}
    static AudioSystem& of(EngineContext& engine);

    AudioBackend& backend() { return *backend_; }
    void setBackend(std::unique_ptr<AudioBackend> backend);
    // The recording backend, or null when another one is installed.
    HeadlessAudio* headless() { return dynamic_cast<HeadlessAudio*>(backend_.get()); }

    std::uint64_t nextSourceId() { return nextId_++; }

private:
    std::unique_ptr<AudioBackend> backend_;
    std::uint64_t nextId_ = 1;
};

} // namespace sb
