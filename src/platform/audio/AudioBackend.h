#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sb {

// What an audio source asks the device to do. One backend per platform (headless here; the
// desktop one plays through the sound device).
struct AudioPlay {
    std::uint64_t source = 0; // id of the asking audio source
    std::string clip;         // resource path of the sound
    float pitch = 1.f;
    float volume = 1.f;
    bool loop = false;
    std::string object; // name of the source's object, for journals and logs
    std::int64_t frame = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void play(const AudioPlay& request) = 0;
    virtual void stop(std::uint64_t source) = 0;
    // Whether the source's last sound is still sounding.
    virtual bool isPlaying(std::uint64_t source) const = 0;
};

// No device: records every play. A sound counts as playing until stopped when it loops, and
// not at all otherwise (there is no clock for a clip's length here).
class HeadlessAudio : public AudioBackend {
public:
    // Room for a stage's sounds up front: a cut's first sound does not grow the journal.
    HeadlessAudio() {
        played_.reserve(64);
        looping_.reserve(8);
    }
    void play(const AudioPlay& request) override;
    void stop(std::uint64_t source) override;
    bool isPlaying(std::uint64_t source) const override;

    const std::vector<AudioPlay>& played() const { return played_; }
    void clearJournal() { played_.clear(); }

private:
    std::vector<AudioPlay> played_;
    std::vector<std::uint64_t> looping_;
};

} // namespace sb
