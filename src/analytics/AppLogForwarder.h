#pragma once

#include "analytics/LogTokenBucket.h"
#include "platform/log/Log.h"

#include <optional>

namespace sb::client {

// Application-log forwarding: the client's subscription to the application log, and the token
// bucket that decides which lines become "log" events.
class AppLogForwarder {
public:
    void subscribe(Log& log, Log::Subscriber handler) {
        unsubscribe();
        log_ = &log;
        subscription_ = log.subscribe(std::move(handler));
    }
    void unsubscribe() {
        if (log_ && subscription_) log_->unsubscribe(*subscription_);
        subscription_.reset();
        log_ = nullptr;
    }
    LogTokenBucket& tokens() { return tokens_; }

private:
    LogTokenBucket tokens_;
    Log* log_ = nullptr;
    std::optional<Log::SubscriptionId> subscription_;
};

} // namespace sb::client
