// Application-log forwarding (AppLogForwarder): log lines become "log" events while the token
// bucket allows.

#include "analytics/Analytics.h"

#include "analytics/AnalyticsClient.h"
#include "analytics/EventNames.h"
#include "platform/context/EngineContext.h"
#include "platform/time/Time.h"

namespace sb {

using namespace client;

float Analytics::DebugLogTokens() {
    return AnalyticsClient::current().logForwarder.tokens().tokens();
}

void Analytics::HandleApplicationLog(const std::string& condition, const std::string& stackTrace,
                                     LogKind type) {
    // The client's own lines, including the notice below, never feed back into the log events.
    if (condition.starts_with(DEBUG_PREFIX)) return;
    AnalyticsClient& client = AnalyticsClient::current();
    EngineContext& engine = client.engine();
    switch (client.logForwarder.tokens().take(static_cast<float>(engine.time().unscaledTime))) {
    case LogTokenBucket::Outcome::Forward: {
        ValueMap p;
        p.set("log_message", condition);
        p.set("log_stack", stackTrace);
        p.set("log_type", std::string(logKindName(type)));
        client.logEvent(AnalyticsEventName::Log, p);
        return;
    }
    case LogTokenBucket::Outcome::DropWithNotice:
        client.diagnostics.always(
            LogKind::Error,
            "You are logging too much. Last Debug messages for 10 seconds won't be logged to Analytics.");
        return;
    case LogTokenBucket::Outcome::Drop:
        return;
    }
}

} // namespace sb
