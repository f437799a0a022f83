// Upload of the event log to the collection endpoint in capped batches, and the pause and quit
// saves.

#include "analytics/Analytics.h"

#include "analytics/AnalyticsState.h"

#include <algorithm>
#include <cstdlib>

namespace sb {

using namespace client;

void Analytics::SetEndpointBaseUrl(std::string baseUrl) {
    AnalyticsState& st = state();
    st.endpointBase = std::move(baseUrl);
    st.endpointChecked = false;
}

namespace {
// The upload URL, or empty when uploads are off (no endpoint) or refused (reported once).
const std::string& uploadUrl() {
    AnalyticsState& st = state();
    if (st.endpointChecked) return st.uploadUrl;
    st.endpointChecked = true;
    st.uploadUrl.clear();
    std::string base = st.endpointBase.value_or("");
    if (!st.endpointBase) {
        if (const char* env = std::getenv("SANDBAG_ANALYTICS_ENDPOINT")) base = env;
    }
    if (!st.endpointBase && base.empty()) {
        Resources& res = Engine::current().resources();
        if (!res.recordTypeName(AnalyticsDeployment::kResourcePath).empty()) {
            if (auto d = res.load<AnalyticsDeployment>(AnalyticsDeployment::kResourcePath))
                base = d->EndpointBaseUrl;
        }
    }
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty()) return st.uploadUrl;
    std::string url = base + "/eventv" + std::to_string(Analytics::API_VERSION);
    const UrlCheck check = checkUploadUrl(url);
    if (!check.allowed) {
        Engine::current().log().error(std::string(Analytics::DEBUG_PREFIX) +
                                      "upload endpoint refused: " + check.reason);
        return st.uploadUrl;
    }
    st.uploadUrl = std::move(url);
    return st.uploadUrl;
}
} // namespace

void Analytics::onFrame() {
    AnalyticsState& st = state();
    RefillDebugLogTokens();
    if (st.http) st.http->poll();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    const float now = static_cast<float>(Engine::current().time().time);
    // A request that outlasted the interval is followed by the next one on the frame after it ended.
    const bool endedThisFrame = st.requestEndedFrame == Engine::current().time().frameCount;
    if (!st.eventLog.empty() && st.lastPush < now - activeSettings().PushInterval && !st.isRequestRunning &&
        !endedThisFrame) {
        APIRequest();
    }
}

void Analytics::APIRequest() {
    AnalyticsState& st = state();
    const std::string& url = uploadUrl();
    if (url.empty()) return; // no endpoint: events stay in the log and on disk
    Engine& engine = Engine::current();
    st.lastPush = static_cast<float>(engine.time().time);
    st.isRequestRunning = true;
    st.requestLock = std::unique_lock<std::recursive_mutex>(st.syncLock);
    // The oldest events, capped in number and in body size. They stay in the files until the
    // endpoint has accepted them, so taking them writes nothing.
    const std::string batch = buildBatchText(st.eventLog.takeBatch(st.batchMaxEvents, st.batchMaxBodyBytes));
    if (activeSettings().logLevel == LogLevel::DEBUG)
        diagnostic(LogKind::Log, LogLevel::DEBUG, "APIRequest: " + batch);
    if (!st.http) {
        HttpClient::Options options;
        options.totalTimeout = st.uploadTimeout;
        st.http = std::make_unique<HttpClient>(engine.log(), options);
    }
    const FormField fields[] = {{"datas", batch}};
    auto submitted =
        st.http->postForm(url, fields, [](const HttpResult& r) { RequestDone(r.ok, r.status, r.error); });
    if (!submitted.accepted) RequestDone(false, 0, submitted.error);
}

void Analytics::RequestDone(bool ok, long status, const std::string& error) {
    AnalyticsState& st = state();
    Settings& settings = activeSettings();
    if (!ok) {
        diagnostic(LogKind::Error, LogLevel::WARNING, "API ERROR: " + error);
        if (status == 413) {
            // The endpoint takes less than a batch: send half as much from now on.
            const std::size_t sent = st.eventLog.inFlight().size();
            st.batchMaxEvents = std::max<std::size_t>(1, std::min(st.batchMaxEvents, sent) / 2);
            st.batchMaxBodyBytes = std::max<std::size_t>(1, st.batchMaxBodyBytes / 2);
        }
        // A failed batch goes back behind what was recorded meanwhile, so newer events are not held up.
        st.eventLog.batchFailed();
        settings.PushInterval += 1.f;
    } else {
        settings.PushInterval = st.initialPushInterval;
        st.eventLog.batchAccepted();
    }
    if (st.requestLock.owns_lock()) st.requestLock.unlock();
    st.requestLock = {};
    st.isRequestRunning = false;
    st.requestEndedFrame = Engine::current().time().frameCount;
}

void Analytics::SetUploadTimeout(std::chrono::milliseconds timeout) {
    AnalyticsState& st = state();
    st.uploadTimeout = timeout;
    st.http.reset();
}

void Analytics::onApplicationPause(bool paused) {
    if (paused) SaveEventLog();
}

void Analytics::onApplicationQuit() {
    AnalyticsState& st = state();
    // A request in flight gets a moment of real time to finish, so that its batch is not sent
    // again by the next run.
    if (st.isRequestRunning && st.http) st.http->pollFor(kQuitGrace);
    SaveEventLog();
}

bool Analytics::IsRequestRunning() {
    return state().isRequestRunning;
}

float Analytics::CurrentPushInterval() {
    return activeSettings().PushInterval;
}

} // namespace sb
