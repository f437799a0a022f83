#pragma once

#include "platform/audio/AudioBackend.h"

#include <memory>
#include <set>
#include <string>

namespace sb {

// Plays the game's clips (audio/Clips.h) through Web Audio: one AudioBuffer per clip, made when
// the clip is first asked for (so every clip the desktop plays plays here), one buffer source per
// sound, pitch as its playback rate. Browsers refuse sound until a touch ends (or a click or a
// key): the audio context is made when the first touch begins, the sounds of that touch (the
// first cut's tear) wait in it and play when it ends; sounds asked for before any touch are
// skipped.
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
    std::set<std::string> known_; // the clips already handed to the page
};

} // namespace sb
