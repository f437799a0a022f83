/*
 * Computes short sounds sample by sample from sines or filtered noise under decaying envelopes.
 * The noise starts from a fixed seed, so a name gives the same samples on every call.
 */
#include "platform/audio/Clips.h"

#include <cmath>
#include <cstdint>

namespace sb {

std::vector<float> makeClip(const std::string& name) {
    std::vector<float> s;
    std::uint32_t seed = 0x9e3779b9u;
    auto noise = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // The 32-bit xorshift state divided by 2^31, less 1, maps onto -1 to 1.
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
            lp += 0.18f * (noise() - lp);
            lp2 += 0.5f * (lp - lp2);
            const float grain = 0.6f + 0.4f * std::sin(t * pi2 * 38.f);
            const float env = std::min(1.f, t / 0.01f) * std::exp(-t * 11.f);
            s[static_cast<std::size_t>(i)] = (lp - lp2 * 0.4f) * grain * env * 2.2f;
        }
    } else if (name == "chime") {
        const int n = kClipRate * 7 / 10;
        s.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kClipRate;
            const float a = std::sin(t * pi2 * 880.f) * std::exp(-t * 5.f);
            // The second note enters at 0.12 s and decays from its own start, so it overlaps the
            // tail of the first.
            const float b =
                t > 0.12f ? std::sin((t - 0.12f) * pi2 * 1318.5f) * std::exp(-(t - 0.12f) * 5.f) : 0.f;
            s[static_cast<std::size_t>(i)] = 0.3f * (a + b) * std::min(1.f, t / 0.005f);
        }
    } else {
        const int n = kClipRate * 6 / 100;
        s.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kClipRate;
            // The pitch is the slope of the phase t * (1400 - 6000t), which is 1400 - 12000t: it
            // falls from 1400 Hz to 680 Hz over the 0.06 s.
            s[static_cast<std::size_t>(i)] =
                0.35f * std::sin(t * pi2 * (1400.f - 6000.f * t)) * std::exp(-t * 70.f);
        }
    }
    return s;
}

} // namespace sb
