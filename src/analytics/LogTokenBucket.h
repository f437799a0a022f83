#pragma once

#include <algorithm>

namespace sb {

// Limits how many application-log lines become analytics events. One token forwards one line;
// tokens come back at a fixed rate of real time. What one frame adds is bounded, the sum is not:
// a quiet stretch earns a larger burst later. A line that finds the bucket empty is dropped, and
// the client says so at most once per notice interval.
class LogTokenBucket {
public:
    enum class Outcome { Forward, Drop, DropWithNotice };

    static constexpr float kStartTokens = 50.f;
    static constexpr float kMaxRefillPerFrame = 50.f;
    static constexpr float kTokensPerSecond = 0.3f;
    static constexpr float kNoticeInterval = 10.f;

    // Once per frame, with the frame's real (unscaled) duration.
    void refill(float unscaledFrameSeconds) {
        tokens_ += std::min(unscaledFrameSeconds * kTokensPerSecond, kMaxRefillPerFrame);
    }

    // One line at real time `now` (seconds since start).
    Outcome take(float now) {
        if (tokens_ >= 1.f) {
            tokens_ -= 1.f;
            return Outcome::Forward;
        }
        // The notice time starts at 0, so drops in the first interval of a run go unannounced.
        if (lastNotice_ < now - kNoticeInterval) {
            lastNotice_ = now;
            return Outcome::DropWithNotice;
        }
        return Outcome::Drop;
    }

    float tokens() const { return tokens_; }
    float lastNotice() const { return lastNotice_; }

private:
    float tokens_ = kStartTokens;
    float lastNotice_ = 0.f;
};

} // namespace sb
