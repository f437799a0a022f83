/*
 * Keeps a bounded history of lines and delivers each one to the subscribers through a pending
 * queue. The outermost write() drains that queue; writes made during delivery only append to it.
 * The delivering_ flag also makes unsubscribe() leave its entry in place, emptied, until the drain
 * ends.
 */
#include "platform/log/Log.h"

#include <algorithm>

namespace sb {

const char* logKindName(LogKind kind) {
    switch (kind) {
    case LogKind::Error:
        return "Error";
    case LogKind::Assert:
        return "Assert";
    case LogKind::Warning:
        return "Warning";
    case LogKind::Log:
        return "Log";
    case LogKind::Exception:
        return "Exception";
    }
    return "Log";
}

void Log::write(LogKind kind, std::string_view message, std::string_view stack) {
    LogMessage line{std::string(message), std::string(stack), kind};
    // At 4096 lines the oldest 2048 go in one step, so the shift of the vector happens once per
    // 2048 writes rather than on each.
    if (recent_.size() >= kRecentLimit) {
        recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(kRecentLimit / 2));
    }
    recent_.push_back(line);
    pending_.push_back(std::move(line));
    if (delivering_) return;
    delivering_ = true;
    // Index walk: subscribers may (un)subscribe, and lines written meanwhile are appended.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        // A copy, because a subscriber that logs appends to pending_ and may reallocate it.
        const LogMessage current = pending_[i];
        for (std::size_t s = 0; s < subscribers_.size(); ++s) {
            if (subscribers_[s].fn) subscribers_[s].fn(current);
        }
    }
    pending_.clear();
    subscribers_.erase(
        std::remove_if(subscribers_.begin(), subscribers_.end(), [](const Entry& e) { return !e.fn; }),
        subscribers_.end());
    delivering_ = false;
}

Log::SubscriptionId Log::subscribe(Subscriber subscriber) {
    const SubscriptionId id = nextId_++;
    subscribers_.push_back({id, std::move(subscriber)});
    return id;
}

void Log::unsubscribe(SubscriptionId id) {
    for (auto& e : subscribers_) {
        if (e.id == id) e.fn = nullptr;
    }
    // Erasing during delivery would shift the indexes write() is walking and skip a subscriber.
    if (!delivering_) {
        subscribers_.erase(
            std::remove_if(subscribers_.begin(), subscribers_.end(), [](const Entry& e) { return !e.fn; }),
            subscribers_.end());
    }
}

bool Log::contains(std::string_view text) const {
    return count(text) > 0;
}

// Counts matching lines, not occurrences, and only among those still in recent_.
std::size_t Log::count(std::string_view text) const {
    return static_cast<std::size_t>(std::count_if(recent_.begin(), recent_.end(), [&](const LogMessage& m) {
        return m.message.find(text) != std::string::npos;
    }));
}

} // namespace sb
