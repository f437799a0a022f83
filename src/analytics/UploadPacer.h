#pragma once

#include <chrono>
#include <cstddef>

namespace sb {

// How large the next upload batch may be and how long its request may take, from what the last
// requests met: the throughput of the link, answers of "413 Payload Too Large", refused batches
// being split to find the events the endpoint refuses, and time-outs. Pure bookkeeping: it sends
// nothing and reads no clock.
class UploadPacer {
public:
    struct Caps {
        std::size_t maxEvents = 0;
        std::size_t maxBodyBytes = 0;
        std::chrono::milliseconds timeout{0};
    };

    UploadPacer(std::size_t maxEvents, std::size_t maxBodyBytes);

    // The time-out of a request that meets no trouble.
    void setBaseTimeout(std::chrono::milliseconds timeout) { baseTimeout_ = timeout; }
    Caps next() const;

    // Outcomes of a batch of `events` events and `bodyBytes` of form body.
    void accepted(std::size_t events, std::size_t bodyBytes, std::chrono::duration<double> took);
    // A batch of several events was too large for the endpoint.
    void tooLarge(std::size_t events, std::size_t bodyBytes);
    // The endpoint refused a batch of several events for good: send half as many next.
    void refused(std::size_t events);
    void timedOut(std::size_t events, std::size_t bodyBytes);

    // What the last accepted batch measured; 0 before the first.
    double bytesPerSecond() const { return bytesPerSecond_; }

    // A batch should take about this share of the time-out at the measured throughput, so that a
    // link that slows down still carries it (15 s of the 60 s).
    static constexpr double kTargetShareOfTimeout = 0.25;
    // Time-outs of one-event batches double the time allowed, up to this many times.
    static constexpr int kMaxTimeoutDoublings = 5;

private:
    std::size_t maxEvents_;
    std::size_t maxBodyBytes_;
    std::size_t eventCap_;
    std::size_t sizeCap_;         // after 413s; grows back after successes
    std::size_t rateCap_;         // from the measured throughput and time-outs
    std::size_t refusedBody_ = 0; // the smallest body an endpoint refused as too large (0: none)
    int timeoutDoublings_ = 0;
    double bytesPerSecond_ = 0;
    std::chrono::milliseconds baseTimeout_{60'000};
};

} // namespace sb
