/*
 * Records each play request and lists the looping sources. Playing stops the source first, so a
 * source is listed at most once and a one-shot sound ends its earlier loop.
 */
#include "platform/audio/AudioBackend.h"

#include <algorithm>

namespace sb {

void HeadlessAudio::play(const AudioPlay& request) {
    played_.push_back(request);
    stop(request.source);
    if (request.loop) looping_.push_back(request.source);
}

void HeadlessAudio::stop(std::uint64_t source) {
    looping_.erase(std::remove(looping_.begin(), looping_.end(), source), looping_.end());
}

bool HeadlessAudio::isPlaying(std::uint64_t source) const {
    return std::find(looping_.begin(), looping_.end(), source) != looping_.end();
}

} // namespace sb
