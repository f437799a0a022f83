#pragma once

#include <chrono>
#include <optional>

namespace sb {

// Whether saving to the data folder works, for the log: one line when writes start failing and
// one when they work again. A disk that takes some writes and refuses others (nearly full, a
// quota, a folder that comes and goes) would flip that state at every write and flood the log,
// so a failure soon after a recovery was reported marks the store as failing on and off, and
// its next recovery is only said once writes have gone kSteady without a failure (or when the
// store closes after a write that worked).
class WriteHealth {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kSteady{30};

    enum class Change { None, Failing, FailingOnAndOff };

    // A write failed: what to report, if anything.
    Change failed(Clock::time_point now = Clock::now()) {
        lastFailure_ = now;
        lastOk_ = false;
        if (reported_) return Change::None;
        reported_ = true;
        onAndOff_ = lastRecovery_ && now - *lastRecovery_ < kSteady;
        return onAndOff_ ? Change::FailingOnAndOff : Change::Failing;
    }
    // Everything is written again: true when that is to be reported.
    bool worked(Clock::time_point now = Clock::now()) {
        lastOk_ = true;
        if (!reported_ || (onAndOff_ && now - lastFailure_ < kSteady)) return false;
        reported_ = false;
        onAndOff_ = false;
        lastRecovery_ = now;
        return true;
    }
    // The store closes: true when the last write worked and that was not said yet.
    bool settle() {
        if (!reported_ || !lastOk_) return false;
        reported_ = false;
        onAndOff_ = false;
        return true;
    }
    // A failure is reported and its recovery is not.
    bool failing() const { return reported_; }

private:
    bool reported_ = false;
    bool onAndOff_ = false;
    bool lastOk_ = true;
    Clock::time_point lastFailure_{};
    std::optional<Clock::time_point> lastRecovery_;
};

// What a store adds to its failure line when writes fail on and off.
inline constexpr const char* kOnAndOffNote =
    " (it fails on and off: the next line comes once writes have worked for 30 s)";

} // namespace sb
