// Application-log forwarding: log lines become "log" events while the token bucket allows.

#include "analytics/Analytics.h"

#include "analytics/AnalyticsState.h"
#include "analytics/EventRecorder.h"

namespace sb {

using namespace client;

void Analytics::RefillDebugLogTokens() {
    state().logTokens.refill(Engine::current().time().unscaledDeltaTime);
}

float Analytics::DebugLogTokens() {
    return state().logTokens.tokens();
}

void Analytics::HandleApplicationLog(const std::string& condition, const std::string& stackTrace,
                                     LogKind type) {
    // The client's own lines, including the notice below, never feed back into the log events.
    if (condition.starts_with(DEBUG_PREFIX)) return;
    AnalyticsState& st = state();
    Engine& engine = Engine::current();
    switch (st.logTokens.take(static_cast<float>(engine.time().unscaledTime))) {
    case LogTokenBucket::Outcome::Forward: {
        ValueMap p;
        p.set("log_message", condition);
        p.set("log_stack", stackTrace);
        p.set("log_type", std::string(logKindName(type)));
        logEventInternal("log", p);
        return;
    }
    case LogTokenBucket::Outcome::DropWithNotice:
        engine.log().error(std::string(DEBUG_PREFIX) +
                           "You are logging too much. Last Debug messages for 10 seconds won't be logged to "
                           "Analytics.");
        return;
    case LogTokenBucket::Outcome::Drop:
        return;
    }
}

} // namespace sb
