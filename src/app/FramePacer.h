#pragma once

#include <cstdint>

namespace sb {

// Keeps a window loop to the game's target frame rate: frames start one budget apart on
// average, sleeps that overshoot included. Where the driver honours vsync at the target rate
// the swap already waits and the pacer sleeps next to nothing; where it does not (software GL,
// a virtual display, vsync off, a faster display) the sleep sets the pace. A loop that falls
// more than a frame behind starts afresh instead of racing to catch up.
class FramePacer {
public:
    // After the swap of a frame, at `now` (seconds on any steady clock): the seconds to wait
    // before the next frame starts.
    double afterSwap(int targetFrameRate, double now);
    // Frames after which the pacer asked for a wait, of all frames paced.
    std::int64_t framesWaited() const { return waited_; }
    std::int64_t framesPaced() const { return paced_; }

private:
    double nextStart_ = 0.0;
    std::int64_t paced_ = 0, waited_ = 0;
};

} // namespace sb
