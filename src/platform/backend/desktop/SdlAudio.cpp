/*
 * Mixes the game's clips into one mono float stream for an SDL sound device. open() makes every
 * clip before starting playback, and the clips stay unchanged from then on, so voices can point
 * straight at their samples. play() and stop() edit the list of voices on the caller's thread
 * while SDL's audio thread walks it in mix(), so mutex_ guards each access.
 */
#include "platform/backend/desktop/SdlAudio.h"

#include "platform/audio/Clips.h"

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
    want.freq = kClipRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlAudioBackend::callback;
    want.userdata = b.get();
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert to the hardware's format, so the callback can count on
    // mono floats at kClipRate.
    b->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (b->device_ == 0) {
        error = std::string("no sound device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    for (const char* name : kClipNames)
        b->clips_[name] = makeClip(name);
    SDL_PauseAudioDevice(b->device_, 0);
    return b;
}

// Closing the device ends the callbacks before the voices and clips they read are destroyed.
SdlAudioBackend::~SdlAudioBackend() {
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const std::vector<float>& SdlAudioBackend::clip(const std::string& name) {
    auto it = clips_.find(name);
    return it != clips_.end() ? it->second : clips_.at("click");
}

void SdlAudioBackend::play(const AudioPlay& request) {
    std::lock_guard lock(mutex_);
    // A source plays one sound at a time, as on the phone.
    std::erase_if(voices_, [&](const Voice& v) { return v.source == request.source && request.source != 0; });
    Voice v;
    v.source = request.source;
    v.clip = &clip(request.clip);
    // The step is in clip samples per output frame: pitch 2 plays the clip in half the time, an
    // octave higher.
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
            // Interpolation needs a following sample, so a 100-sample clip ends or wraps once k
            // reaches 99.
            if (k + 1 >= c.size()) {
                if (!v.loop) {
                    v.position = static_cast<double>(c.size());
                    break;
                }
                v.position = 0.0;
                k = 0;
            }
            // At position 2.25 the output is 0.75 of sample 2 plus 0.25 of sample 3.
            const float f = static_cast<float>(v.position - static_cast<double>(k));
            out[i] += (c[k] * (1.f - f) + c[k + 1] * f) * v.volume;
            v.position += v.step;
        }
    }
    std::erase_if(voices_, [](const Voice& v) {
        return !v.loop && v.position + 1.0 >= static_cast<double>(v.clip->size());
    });
    // Limited only after summing: voices at 0.8 and 0.6 give 1.4, which becomes 1.
    for (int i = 0; i < frames; ++i)
        out[i] = std::clamp(out[i], -1.f, 1.f);
}

} // namespace sb
