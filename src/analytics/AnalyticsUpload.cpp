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
    if (st.eventLog.empty() || st.isRequestRunning) return;
    // A request that outlasted the interval is followed by the next one on the frame after it ended.
    if (st.requestEndedFrame == engine().time().frameCount) return;
    if (std::chrono::steady_clock::now() < st.retryNotBefore) return;
    const float now = static_cast<float>(engine().time().time);
    if (st.sendAtOnce || st.lastPush < now - activeSettings().PushInterval) APIRequest();
}

void Analytics::APIRequest() {
    AnalyticsState& st = state();
    const std::string& url = uploadUrl();
    if (url.empty()) return; // no endpoint: events stay in the log and on disk
    Engine& engine = Engine::current();
    st.lastPush = static_cast<float>(engine.time().time);
    st.isRequestRunning = true;
    st.sendAtOnce = false;
    st.requestLock = std::unique_lock<std::recursive_mutex>(st.syncLock);
    // The oldest events, capped in number and in body size by what the last requests met. They
    // stay in the files until the endpoint has accepted them, so taking them writes nothing.
    st.pacer.setBaseTimeout(st.uploadTimeout);
    const UploadPacer::Caps caps = st.pacer.next();
    const std::string batch = buildBatchText(st.eventLog.takeBatch(caps.maxEvents, caps.maxBodyBytes));
    st.requestLeftEvents = !st.eventLog.empty();
    st.requestBodyBytes = 6 + formBodyBytes(batch);
    if (activeSettings().logLevel == LogLevel::DEBUG)
        diagnostic(LogKind::Log, LogLevel::DEBUG, "APIRequest: " + batch);
    if (!st.http || st.httpTimeout != caps.timeout) {
        HttpClient::Options options;
        options.totalTimeout = caps.timeout;
        options.keepBodyBytes = RefusedEventFile::kAnswerBytes;
        st.http = std::make_unique<HttpClient>(engine.log(), options);
        st.httpTimeout = caps.timeout;
    }
    const FormField fields[] = {{"datas", batch}};
    st.requestStarted = std::chrono::steady_clock::now();
    auto submitted = st.http->postForm(url, fields, [](const HttpResult& r) { RequestDone(r); });
    if (!submitted.accepted) {
        HttpResult refused;
        refused.error = submitted.error;
        RequestDone(refused);
    }
}

namespace {

// The answer's first bytes on one line, for a diagnostic.
std::string answerLine(const std::string& body) {
    std::string line = body.substr(0, std::min<std::size_t>(body.size(), 160));
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return line;
}

// Answers that refuse the batch for what it holds, so that sending it again cannot help.
bool refusedForGood(long status) {
    return status >= 400 && status <= 499 && status != 408 && status != 413 && status != 429;
}

} // namespace

void Analytics::RequestDone(const HttpResult& result) {
    AnalyticsState& st = state();
    Settings& settings = activeSettings();
    const auto now = std::chrono::steady_clock::now();
    const std::size_t sent = st.eventLog.inFlight().size();
    if (result.retryAfterSeconds > 0) {
        // The endpoint says when to come back; an absurd wait is cut to an hour.
        st.retryNotBefore =
            now + std::chrono::seconds(std::min<long>(result.retryAfterSeconds, kMaxRetryAfter.count()));
    }
    bool failed = !result.ok;
    if (result.ok) {
        settings.PushInterval = st.initialPushInterval;
        st.pacer.accepted(sent, st.requestBodyBytes, now - st.requestStarted);
        st.eventLog.batchAccepted();
        // A backlog goes out batch after batch; the interval applies again once it has gone.
        st.sendAtOnce = st.requestLeftEvents;
    } else {
        diagnostic(LogKind::Error, LogLevel::WARNING, "API ERROR: " + result.error);
        const bool tooLarge = result.status == 413;
        if ((tooLarge || refusedForGood(result.status)) && sent > 1) {
            // Some event of the batch is refused (or the batch is too large): the same events go
            // again at once, in smaller batches, until the refused one is alone.
            if (tooLarge) {
                st.pacer.tooLarge(sent, st.requestBodyBytes);
            } else {
                st.pacer.refused(sent);
            }
            st.eventLog.batchReturned();
            st.sendAtOnce = true;
            failed = false;
        } else if (tooLarge || refusedForGood(result.status)) {
            // One event the endpoint refuses: it is set aside, so that it no longer holds up the others.
            std::string error;
            const std::string event = st.eventLog.inFlight().front();
            switch (st.refused.keep(event, result.status, result.bodyStart, error)) {
            case RefusedEventFile::Outcome::Kept:
                diagnostic(LogKind::Error, LogLevel::WARNING,
                           "EVENT SET ASIDE: the endpoint refused it with HTTP status " +
                               std::to_string(result.status) + " (" + answerLine(result.bodyStart) +
                               "); kept in " + RefusedEventFile::kFileName);
                st.eventLog.batchAccepted();
                st.sendAtOnce = !st.eventLog.empty();
                failed = false;
                break;
            case RefusedEventFile::Outcome::Full:
                if (!st.refusedFullReported)
                    diagnostic(LogKind::Error, LogLevel::FATAL,
                               std::string("the file of refused events (") + RefusedEventFile::kFileName +
                                   ") is full: refused events stay in the log");
                st.refusedFullReported = true;
                break;
            case RefusedEventFile::Outcome::Failed:
                diagnostic(LogKind::Error, LogLevel::FATAL,
                           std::string("cannot set a refused event aside: ") + error);
                break;
            }
        } else if (result.timedOut) {
            st.pacer.timedOut(sent, st.requestBodyBytes);
        }
    }
    if (failed) {
        // A failed batch goes back behind what was recorded meanwhile, so newer events are not held up.
        st.eventLog.batchFailed();
        settings.PushInterval =
            std::min(settings.PushInterval + 1.f, std::max(kMaxPushInterval, st.initialPushInterval));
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
