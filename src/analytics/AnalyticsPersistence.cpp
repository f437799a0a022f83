// The facade's side of the user-property file (UserPropertyStore) and the event log's files
// (EventStore).

#include "analytics/Analytics.h"

#include "analytics/AnalyticsClient.h"

namespace sb {

using namespace client;

void Analytics::LoadUserProperties() {
    AnalyticsClient& client = AnalyticsClient::current();
    client.userProperties.load(client.diagnostics);
}

void Analytics::SaveUserProperties() {
    AnalyticsClient& client = AnalyticsClient::current();
    client.userProperties.save(client.diagnostics);
}

// Does more than read the log: it also opens the refused-event file and adds the end-of-frame
// sync, the latter once per engine even if this is called again.
void Analytics::LoadEventLog() {
    AnalyticsClient::current().openEventLog();
}

void Analytics::SaveEventLog() {
    AnalyticsClient::current().store.with([](EventLogStore& log) { log.save(); });
}

// The lambda returns by value, so the caller gets a copy that later events do not change.
std::vector<std::string> Analytics::EventLogSnapshot() {
    return AnalyticsClient::current().store.with([](EventLogStore& log) { return log.waiting(); });
}

std::size_t Analytics::EventLogSize() {
    return AnalyticsClient::current().store.with([](EventLogStore& log) { return log.size(); });
}

std::vector<std::string> Analytics::TakeEventLog() {
    return AnalyticsClient::current().store.with([](EventLogStore& log) { return log.takeAll(); });
}

// Gives a reference, not a copy: whoever needs the values to outlast later changes must copy them.
const ValueMap& Analytics::UserProperties() {
    return AnalyticsClient::current().userProperties.values();
}

} // namespace sb
