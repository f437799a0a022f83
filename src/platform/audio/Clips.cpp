/*
 * Synthesises short sound effects and a music loop from sines and noise, returning the samples as
 * floats. makeClip() picks a recipe by name, and a name it does not know gets a short falling
 * blip. Lengths and pitches are worked out in seconds through kClipRate. The noise state is local
 * and starts from a constant, so a name gives the same samples on every call.
 */
#include "platform/audio/Clips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sb {

std::vector<float> makeClip(const std::string& name) {
    std::vector<float> s;
    std::uint32_t seed = 0x9e3779b9u;
    // A xorshift generator: a state of zero would stay zero, so the seed must not be 0. Dividing
    // by 2^31 gives 0 to 2, and subtracting 1 centres it on -1 to 1.
    auto noise = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<float>(seed) / 2147483648.f - 1.f;
    };
    const float pi2 = 6.2831853f;
    if (name == "tear") {
        // Cloth giving way: low-passed noise in a few quick bursts, fading out.
        const int n = kClipRate * 28 / 100;
        s.resize(static_cast<std::size_t>(n));
        float lp = 0.f, lp2 = 0.f;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kClipRate;
            // Moves 18% of the way to each new noise value, which dulls the hiss. lp2 follows lp
            // more slowly still, and taking part of it away below thins out the lowest rumble.
            lp += 0.18f * (noise() - lp);
            lp2 += 0.5f * (lp - lp2);
            // Swings the loudness between 0.2 and 1.0, 38 times a second, for the ripping texture.
            const float grain = 0.6f + 0.4f * std::sin(t * pi2 * 38.f);
            // A 10 ms ramp avoids a click at the start; by the end at 0.28 s the decay is down to
            // about 0.05.
            const float env = std::min(1.f, t / 0.01f) * std::exp(-t * 11.f);
            s[static_cast<std::size_t>(i)] = (lp - lp2 * 0.4f) * grain * env * 2.2f;
        }
    } else if (name == "chime") {
        // Multiplies before dividing, as 7 / 10 alone is 0 in integers.
        const int n = kClipRate * 7 / 10;
        s.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kClipRate;
            const float a = std::sin(t * pi2 * 880.f) * std::exp(-t * 5.f);
            // The second note runs on its own clock from 0.12 s, so its sine starts at zero and
            // enters without a jump.
            const float b =
                t > 0.12f ? std::sin((t - 0.12f) * pi2 * 1318.5f) * std::exp(-(t - 0.12f) * 5.f) : 0.f;
            s[static_cast<std::size_t>(i)] = 0.3f * (a + b) * std::min(1.f, t / 0.005f);
        }
    } else if (name == "stars" || name == "purchase" || name == "fail") {
        // Short runs of bell tones: rising for stars and a purchase, falling for a fail.
        static constexpr float kStars[] = {1046.5f, 1318.5f, 1568.f};
        static constexpr float kPurchase[] = {784.f, 987.8f, 1174.7f, 1568.f};
        static constexpr float kFail[] = {392.f, 329.6f};
        const float* notes = name == "stars" ? kStars : (name == "purchase" ? kPurchase : kFail);
        const int count = name == "stars" ? 3 : (name == "purchase" ? 4 : 2);
        const float gap = name == "fail" ? 0.16f : 0.07f;
        const float decay = name == "fail" ? 6.f : 9.f;
        // Room for the note starts plus a tail: stars take 3 * 0.07 + 0.35 = 0.56 s, a fail 2 *
        // 0.16 + 0.35 = 0.67 s.
        const int n = static_cast<int>(kClipRate * (gap * static_cast<float>(count) + 0.35f));
        // Zeroed because the notes are added together: each rings on to the end of the clip, under
        // the ones that follow.
        s.assign(static_cast<std::size_t>(n), 0.f);
        for (int k = 0; k < count; ++k) {
            const float f = notes[k];
            for (int i = static_cast<int>(gap * static_cast<float>(k) * kClipRate); i < n; ++i) {
                const float t = static_cast<float>(i) / kClipRate - gap * static_cast<float>(k);
                // A fail gets a quieter tone an octave below, the others one an octave above.
                const float tone = name == "fail"
                                       ? std::sin(t * pi2 * f) + 0.3f * std::sin(t * pi2 * f * 0.5f)
                                       : std::sin(t * pi2 * f) + 0.25f * std::sin(t * pi2 * f * 2.f);
                s[static_cast<std::size_t>(i)] +=
                    0.18f * tone * std::exp(-t * decay) * std::min(1.f, t / 0.004f);
            }
        }
    } else if (name == "coin") {
        const int n = kClipRate * 8 / 100;
        s.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kClipRate;
            const float f = t < 0.03f ? 1975.5f : 2637.f;
            s[static_cast<std::size_t>(i)] = 0.16f * std::sin(t * pi2 * f) * std::exp(-t * 40.f);
        }
    } else if (name == "music") {
        // Eight seconds at 120 beats a minute: a soft chord per bar (C, A minor, F, G) under a
        // plucked eighth-note line. Every note dies inside the loop, so it repeats without a seam.
        const int n = kClipRate * 8;
        s.assign(static_cast<std::size_t>(n), 0.f);
        static constexpr float kChords[4][3] = {{261.6f, 329.6f, 392.f},
                                                {220.f, 261.6f, 329.6f},
                                                {174.6f, 220.f, 261.6f},
                                                {196.f, 246.9f, 293.7f}};
        // Indices into the current bar's chord, one per step; 16 steps of 0.125 s fill the 2 s
        // bar.
        static constexpr int kLine[16] = {0, 2, 1, 2, 0, 2, 1, 2, 0, 2, 1, 2, 0, 1, 2, 1};
        auto add = [&](float start, float length, float f, float gain, float decay) {
            const int a = static_cast<int>(start * kClipRate);
            // Capped at the buffer's end, which the last bar's notes reach exactly: 6 s + 2 s = 8
            // s.
            const int b = std::min(n, static_cast<int>((start + length) * kClipRate));
            for (int i = a; i < b; ++i) {
                const float t = static_cast<float>(i - a) / kClipRate;
                // Fades the last 50 ms of a note to zero, so neither the next note nor the loop
                // point clicks.
                const float end = std::min(1.f, (start + length - static_cast<float>(i) / kClipRate) / 0.05f);
                const float env = std::min(1.f, t / 0.01f) * std::exp(-t * decay) * end;
                s[static_cast<std::size_t>(i)] +=
                    gain * env * (std::sin(t * pi2 * f) + 0.2f * std::sin(t * pi2 * f * 2.f));
            }
        };
        for (int bar = 0; bar < 4; ++bar) {
            // The chord sounds an octave below the table and the plucked line an octave above it,
            // which keeps the two apart.
            for (float f : kChords[bar])
                add(static_cast<float>(bar) * 2.f, 2.f, f * 0.5f, 0.05f, 0.9f);
            for (int e = 0; e < 16; ++e)
                add(static_cast<float>(bar) * 2.f + static_cast<float>(e) * 0.125f, 0.125f,
                    kChords[bar][kLine[e]] * 2.f, 0.045f, 14.f);
        }
    } else {
        const int n = kClipRate * 6 / 100;
        s.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kClipRate;
            // The pitch falls as it plays: the phase t * (1400 - 6000t) means a frequency of 1400
            // - 12000t, from 1400 Hz at the start to 680 Hz at 0.06 s.
            s[static_cast<std::size_t>(i)] =
                0.35f * std::sin(t * pi2 * (1400.f - 6000.f * t)) * std::exp(-t * 70.f);
        }
    }
    return s;
}

} // namespace sb
