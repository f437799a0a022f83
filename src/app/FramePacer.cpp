#include "app/FramePacer.h"

namespace sb {

double FramePacer::afterSwap(int targetFrameRate, double now) {
    const double budget = 1.0 / (targetFrameRate > 0 ? targetFrameRate : 60);
    if (paced_++ == 0) nextStart_ = now;
    nextStart_ += budget;
    // A wait shorter than a sleep's own cost is not worth one (a swap that waited for vsync
    // ends right at the next start).
    constexpr double kShortest = 0.0005;
    if (nextStart_ - now > kShortest) {
        ++waited_;
        return nextStart_ - now;
    }
    if (nextStart_ >= now) return 0.0;
    if (now - nextStart_ > budget) nextStart_ = now; // too far behind: no burst of short frames
    return 0.0;
}

} // namespace sb
