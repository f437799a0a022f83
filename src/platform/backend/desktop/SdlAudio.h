#pragma once

#include "platform/audio/AudioBackend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sb {

// Plays the game's clips (audio/Clips.h) through the SDL sound device, mixed in SDL's callback.
// Pitch resamples the clip.
class SdlAudioBackend : public AudioBackend {
public:
    // Null with a reason when there is no sound device (the game then stays silent).
    static std::unique_ptr<SdlAudioBackend> open(std::string& error);
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    void play(const AudioPlay& request) override;
    void stop(std::uint64_t source) override;
    bool isPlaying(std::uint64_t source) const override;

private:
    SdlAudioBackend() = default;
    struct Voice {
        std::uint64_t source = 0;
        const std::vector<float>* clip = nullptr;
        double position = 0.0;
        double step = 1.0;
        float volume = 1.f;
        bool loop = false;
    };
    static void callback(void* self, std::uint8_t* stream, int bytes);
    void mix(float* out, int frames);
    const std::vector<float>& clip(const std::string& name);

    std::uint32_t device_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<float>> clips_;
    std::vector<Voice> voices_;
};

} // namespace sb
