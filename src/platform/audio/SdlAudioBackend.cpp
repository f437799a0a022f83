/*
 * Plays clips through an SDL audio device by mixing a list of voices. open() fills the clip table
 * while the device is still paused; play() and stop() then edit the voices, and SDL's audio thread
 * calls back to mix them into each buffer. The mutex guards the voice list between the two
 * threads. Voices point into the clip table, so its entries must stay in place while a voice
 * exists.
 */
#include "platform/audio/SdlAudioBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sb {

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no sound: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlAudioBackend> b(new SdlAudioBackend());
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlAudioBackend::callback;
    want.userdata = b.get();
    SDL_AudioSpec have{};
    // The final 0 allows no deviation from the requested format. SDL converts if the hardware
    // differs, so the callback can rely on mono floats at kRate.
    b->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (b->device_ == 0) {
        error = std::string("no sound device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    for (const char* name : {"tear", "click", "chime"})
        b->clips_[name] = makeClip(name);
    // SDL opens a device paused. Unpausing it last means no callback runs before the clips exist.
    SDL_PauseAudioDevice(b->device_, 0);
    return b;
}

SdlAudioBackend::~SdlAudioBackend() {
    // Closing the device ends the callbacks before the voices, clips and mutex they use are
    // destroyed.
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<float> SdlAudioBackend::makeClip(const std::string& name) {
    std::vector<float> s;
    std::uint32_t seed = 0x9e3779b9u;
    auto noise = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<float>(seed) / 2147483648.f - 1.f;
    };
    const float pi2 = 6.2831853f;
    if (name == "tear") {
        // Cloth giving way: low-passed noise in a few quick bursts, fading out.
        const int n = kRate * 28 / 100;
        s.resize(static_cast<std::size_t>(n));
        float lp = 0.f, lp2 = 0.f;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kRate;
            // Two one-pole low-pass filters in a row; part of the slower one is subtracted below,
            // which thins out the lowest rumble.
            lp += 0.18f * (noise() - lp);
            lp2 += 0.5f * (lp - lp2);
            const float grain = 0.6f + 0.4f * std::sin(t * pi2 * 38.f);
            // A 10 ms ramp from zero avoids a click at the start, and the exponential then fades
            // the sound.
            const float env = std::min(1.f, t / 0.01f) * std::exp(-t * 11.f);
            s[static_cast<std::size_t>(i)] = (lp - lp2 * 0.4f) * grain * env * 2.2f;
        }
    } else if (name == "chime") {
        const int n = kRate * 7 / 10;
        s.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kRate;
            const float a = std::sin(t * pi2 * 880.f) * std::exp(-t * 5.f);
            const float b =
                t > 0.12f ? std::sin((t - 0.12f) * pi2 * 1318.5f) * std::exp(-(t - 0.12f) * 5.f) : 0.f;
            s[static_cast<std::size_t>(i)] = 0.3f * (a + b) * std::min(1.f, t / 0.005f);
        }
    } else {
        const int n = kRate * 6 / 100;
        s.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kRate;
            s[static_cast<std::size_t>(i)] =
                0.35f * std::sin(t * pi2 * (1400.f - 6000.f * t)) * std::exp(-t * 70.f);
        }
    }
    return s;
}

const std::vector<float>& SdlAudioBackend::clip(const std::string& name) {
    auto it = clips_.find(name);
    // An unknown name falls back to the click, which open() always loads; at() would throw if it
    // were missing.
    return it != clips_.end() ? it->second : clips_.at("click");
}

void SdlAudioBackend::play(const AudioPlay& request) {
    std::lock_guard lock(mutex_);
    // A source plays one sound at a time, as on the phone.
    std::erase_if(voices_, [&](const Voice& v) { return v.source == request.source && request.source != 0; });
    Voice v;
    v.source = request.source;
    v.clip = &clip(request.clip);
    // The step is how many clip samples one output frame advances: 2.0 plays in half the time, an
    // octave higher. The lower bound keeps the position moving, so a one-shot voice always reaches
    // its end.
    v.step = std::clamp(static_cast<double>(request.pitch), 0.1, 4.0);
    v.volume = std::clamp(request.volume, 0.f, 1.f);
    v.loop = request.loop;
    voices_.push_back(v);
}

void SdlAudioBackend::stop(std::uint64_t source) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return v.source == source; });
}

bool SdlAudioBackend::isPlaying(std::uint64_t source) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source == source; });
}

void SdlAudioBackend::callback(void* self, std::uint8_t* stream, int bytes) {
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(sizeof(float));
    // mix() adds to the buffer, so it must start as silence; SDL 2 does not clear it beforehand.
    std::fill(out, out + frames, 0.f);
    static_cast<SdlAudioBackend*>(self)->mix(out, frames);
}

void SdlAudioBackend::mix(float* out, int frames) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        const auto& c = *v.clip;
        if (c.empty()) continue;
        for (int i = 0; i < frames; ++i) {
            auto k = static_cast<std::size_t>(v.position);
            // Interpolation reads sample k + 1, so a voice ends, or loops, on reaching the last
            // sample.
            if (k + 1 >= c.size()) {
                if (!v.loop) {
                    v.position = static_cast<double>(c.size());
                    break;
                }
                v.position = 0.0;
                k = 0;
            }
            // Linear interpolation: at position 10.25 the output is 0.75 of sample 10 plus 0.25 of
            // sample 11.
            const float f = static_cast<float>(v.position - static_cast<double>(k));
            out[i] += (c[k] * (1.f - f) + c[k + 1] * f) * v.volume;
            v.position += v.step;
        }
    }
    // Finished voices are removed after the loop, as erasing inside it would invalidate the
    // iteration. The test matches the end test above, so isPlaying() turns false once the last
    // usable sample is mixed.
    std::erase_if(voices_, [](const Voice& v) {
        return !v.loop && v.position + 1.0 >= static_cast<double>(v.clip->size());
    });
    // Several loud voices can sum beyond full scale, so the total is limited after all are added.
    for (int i = 0; i < frames; ++i)
        out[i] = std::clamp(out[i], -1.f, 1.f);
}

} // namespace sb
