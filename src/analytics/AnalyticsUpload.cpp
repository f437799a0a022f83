// The facade's side of uploading (EventUploader) and of the pause and quit saves.

#include "analytics/Analytics.h"

#include "analytics/AnalyticsClient.h"
#include "platform/time/Time.h"

namespace sb {

using namespace client;

void Analytics::SetEndpointBaseUrl(std::string baseUrl) {
    AnalyticsClient::current().uploader.setEndpointBase(std::move(baseUrl));
}

void Analytics::SetUploadTimeout(std::chrono::milliseconds timeout) {
    AnalyticsClient::current().uploader.setTimeout(timeout);
}

void Analytics::onFrame() {
    AnalyticsClient& client = AnalyticsClient::of(engine());
    // Refilled from unscaled time, so slowing or stopping game time does not change how fast the
    // log-line allowance comes back.
    client.logForwarder.tokens().refill(time().unscaledDeltaTime);
    client.uploader.frame(engine(), client.settings());
}

void Analytics::onApplicationPause(bool paused) {
    // Coming back from a pause saves nothing.
    if (paused) SaveEventLog();
}

void Analytics::onApplicationQuit() {
    // The uploader finishes first, within kQuitGrace, so the save below records the event log as
    // the last request left it.
    AnalyticsClient::of(engine()).uploader.finishForQuit(kQuitGrace);
    SaveEventLog();
}

bool Analytics::IsRequestRunning() {
    return AnalyticsClient::current().uploader.requestRunning();
}

float Analytics::CurrentPushInterval() {
    // Read from the settings at each call; Init gives the uploader its initial interval
    // separately.
    return AnalyticsClient::current().settings().PushInterval;
}

} // namespace sb
