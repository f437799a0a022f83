#pragma once

#include <array>
#include <cstddef>

namespace sb {

class EngineContext;

// Sounds the game asks for by name (a purchase, a refusal, stars, coins counting): the program
// that owns a sound device plays them at the end of the frame, if the sound switch is on; a run
// without one drops them. Fixed room, so asking never allocates; a full frame drops the rest.
struct SoundCues {
    struct Cue {
        const char* clip = nullptr; // a clip of audio/Clips.h, a constant string
        float volume = 1.f;
    };
    std::array<Cue, 16> pending{};
    std::size_t count = 0;

    static SoundCues& of(EngineContext& engine);
    void cue(const char* clip, float volume = 1.f) {
        if (count < pending.size()) pending[count++] = {clip, volume};
    }
    template <class F>
    void drain(F&& play) {
        for (std::size_t i = 0; i < count; ++i)
            play(pending[i]);
        count = 0;
    }
};

} // namespace sb
