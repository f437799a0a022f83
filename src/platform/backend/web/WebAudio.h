#pragma once

#include "platform/audio/AudioBackend.h"

#include <memory>
#include <string>

namespace sb {

// Plays the game's clips (audio/Clips.h) through Web Audio: one AudioBuffer per clip, one buffer
// source per sound, pitch as its playback rate. Browsers refuse sound until the player touches,
// clicks or presses a key: the audio context starts at the first such gesture, and sounds asked
// for before it are skipped.
class WebAudio : public AudioBackend {
public:
    static std::unique_ptr<WebAudio> open(std::string& error);
    ~WebAudio() override;
    WebAudio(const WebAudio&) = delete;
    WebAudio& operator=(const WebAudio&) = delete;

    void play(const AudioPlay& request) override;
    void stop(std::uint64_t source) override;
    bool isPlaying(std::uint64_t source) const override;

private:
    WebAudio() = default;
};

} // namespace sb
