/*
 * Keeps separate limits on event count, on body size after 413s and on body size by link speed,
 * and gives out the smaller of the two sizes. Trouble halves the limits it concerns, measured from
 * what was really sent. A success at most doubles the first two and recomputes the third. No limit
 * falls below 1.
 */
#include "analytics/UploadPacer.h"

#include <algorithm>

namespace sb {

UploadPacer::UploadPacer(std::size_t maxEvents, std::size_t maxBodyBytes)
    : maxEvents_(std::max<std::size_t>(1, maxEvents)), maxBodyBytes_(std::max<std::size_t>(1, maxBodyBytes)),
      eventCap_(maxEvents_), sizeCap_(maxBodyBytes_), rateCap_(maxBodyBytes_) {}

UploadPacer::Caps UploadPacer::next() const {
    Caps caps;
    caps.maxEvents = eventCap_;
    caps.maxBodyBytes = std::min(sizeCap_, rateCap_);
    caps.timeout = baseTimeout_ * (1 << timeoutDoublings_);
    return caps;
}

void UploadPacer::accepted(std::size_t events, std::size_t bodyBytes, std::chrono::duration<double> took) {
    (void)events;
    timeoutDoublings_ = 0;
    eventCap_ = std::min(maxEvents_, eventCap_ * 2);
    // Growing back after a 413 stops short of the smallest body that was refused, so that a
    // steady limit of the endpoint is met once and then kept below.
    std::size_t sizeLimit = maxBodyBytes_;
    // The floor of 1 keeps clamp's upper bound from dropping below its lower one, which is
    // undefined: 3 / 4 * 3 is 0.
    if (refusedBody_ > 0) sizeLimit = std::min(sizeLimit, std::max<std::size_t>(1, refusedBody_ / 4 * 3));
    sizeCap_ = std::clamp(sizeCap_ * 2, std::size_t{1}, sizeLimit);
    if (took.count() > 0) {
        bytesPerSecond_ = static_cast<double>(bodyBytes) / took.count();
        // 30,000 bytes in 2 s with a 60 s base give 15,000 * 60 * 0.25 = 225,000 bytes.
        const double fits =
            bytesPerSecond_ * std::chrono::duration<double>(baseTimeout_).count() * kTargetShareOfTimeout;
        rateCap_ = fits >= static_cast<double>(maxBodyBytes_)
                       ? maxBodyBytes_
                       : std::max<std::size_t>(1, static_cast<std::size_t>(fits));
    } else {
        rateCap_ = maxBodyBytes_;
    }
}

void UploadPacer::tooLarge(std::size_t events, std::size_t bodyBytes) {
    refusedBody_ = refusedBody_ == 0 ? bodyBytes : std::min(refusedBody_, bodyBytes);
    // Halving the cap alone could let the same batch through again: cap 1000 and body 300 give
    // 150, not 500.
    sizeCap_ = std::max<std::size_t>(1, std::min(sizeCap_, bodyBytes) / 2);
    eventCap_ = std::max<std::size_t>(1, std::min(eventCap_, events) / 2);
}

void UploadPacer::refused(std::size_t events) {
    eventCap_ = std::max<std::size_t>(1, std::min(eventCap_, events) / 2);
}

void UploadPacer::timedOut(std::size_t events, std::size_t bodyBytes) {
    if (events <= 1) {
        // Nothing smaller can be sent: give the one event more time.
        timeoutDoublings_ = std::min(timeoutDoublings_ + 1, kMaxTimeoutDoublings);
        return;
    }
    // Lasts only until the next accepted batch, which measures the rate afresh.
    rateCap_ = std::max<std::size_t>(1, std::min(rateCap_, bodyBytes) / 2);
}

} // namespace sb
