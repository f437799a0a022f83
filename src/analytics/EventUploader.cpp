#include "analytics/EventUploader.h"

#include "analytics/Analytics.h"
#include "analytics/Diagnostics.h"
#include "analytics/EventDocument.h"
#include "analytics/EventStore.h"
#include "platform/content/Resources.h"
#include "platform/context/EngineContext.h"
#include "platform/time/Time.h"

#include <algorithm>
#include <cstdlib>

namespace sb::client {

EventUploader::EventUploader(EventStore& store, const Diagnostics& diagnostics)
    : store_(store), diagnostics_(diagnostics),
      pacer_(Analytics::kBatchMaxEvents, Analytics::kBatchMaxBodyBytes) {}

void EventUploader::setEndpointBase(std::string base) {
    endpointBase_ = std::move(base);
    endpointChecked_ = false;
}

void EventUploader::setTimeout(std::chrono::milliseconds timeout) {
    uploadTimeout_ = timeout;
    http_.reset();
}

void EventUploader::openRefused(const std::filesystem::path& dataDir, std::size_t maxBytes) {
    refused_.open(dataDir, maxBytes);
}

void EventUploader::cancel() {
    if (http_) http_->cancelAll();
}

void EventUploader::finishForQuit(std::chrono::milliseconds grace) {
    // So that its batch is not sent again by the next run.
    if (requestRunning_ && http_) http_->pollFor(grace);
}

// The upload URL, or empty when uploads are off (no endpoint) or refused (reported once).
const std::string& EventUploader::uploadUrl(EngineContext& engine) {
    if (endpointChecked_) return uploadUrl_;
    endpointChecked_ = true;
    uploadUrl_.clear();
    std::string base = endpointBase_.value_or("");
    if (!endpointBase_) {
        if (const char* env = std::getenv("SANDBAG_ANALYTICS_ENDPOINT")) base = env;
    }
    if (!endpointBase_ && base.empty()) {
        Resources& res = engine.resources();
        if (!res.recordTypeName(AnalyticsDeployment::kResourcePath).empty()) {
            if (auto d = res.load<AnalyticsDeployment>(AnalyticsDeployment::kResourcePath))
                base = d->EndpointBaseUrl;
        }
    }
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty()) return uploadUrl_;
    std::string url = base + "/eventv" + std::to_string(Analytics::API_VERSION);
    const UrlCheck check = checkUploadUrl(url);
    if (!check.allowed) {
        diagnostics_.always(LogKind::Error, "upload endpoint refused: " + check.reason);
        return uploadUrl_;
    }
    uploadUrl_ = std::move(url);
    return uploadUrl_;
}

void EventUploader::frame(EngineContext& engine, Settings& settings) {
    if (http_) http_->poll();
    if (requestRunning_ || store_.with([](EventLogStore& log) { return log.empty(); })) return;
    // A request that outlasted the interval is followed by the next one on the frame after it ended.
    if (requestEndedFrame_ == engine.time().frameCount) return;
    if (std::chrono::steady_clock::now() < retryNotBefore_) return;
    const float now = static_cast<float>(engine.time().time);
    if (sendAtOnce_ || lastPush_ < now - settings.PushInterval) request(engine, settings);
}

void EventUploader::request(EngineContext& engine, Settings& settings) {
    const std::string& url = uploadUrl(engine);
    if (url.empty()) return; // no endpoint: events stay in the log and on disk
    lastPush_ = static_cast<float>(engine.time().time);
    requestRunning_ = true;
    sendAtOnce_ = false;
    // The oldest events, capped in number and in body size by what the last requests met. They
    // stay in the files until the endpoint has accepted them, so taking them writes nothing.
    pacer_.setBaseTimeout(uploadTimeout_);
    const UploadPacer::Caps caps = pacer_.next();
    std::string batch;
    store_.with([&](EventLogStore& log) {
        batch = buildBatchText(log.takeBatch(caps.maxEvents, caps.maxBodyBytes));
        requestLeftEvents_ = !log.empty();
    });
    requestBodyBytes_ = 6 + formBodyBytes(batch);
    if (settings.logLevel == LogLevel::DEBUG)
        diagnostics_(LogKind::Log, LogLevel::DEBUG, "APIRequest: " + batch);
    if (!http_ || httpTimeout_ != caps.timeout) {
        HttpClient::Options options;
        options.totalTimeout = caps.timeout;
        options.keepBodyBytes = RefusedEventFile::kAnswerBytes;
        http_ = std::make_unique<HttpClient>(engine.log(), options);
        httpTimeout_ = caps.timeout;
    }
    const FormField fields[] = {{"datas", batch}};
    requestStarted_ = std::chrono::steady_clock::now();
    // The engine and the settings outlive the client's requests: the client is the engine's, and
    // its settings are set once.
    auto submitted = http_->postForm(
        url, fields, [this, &engine, &settings](const HttpResult& r) { done(r, engine, settings); });
    if (!submitted.accepted) {
        HttpResult refused;
        refused.error = submitted.error;
        done(refused, engine, settings);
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

void EventUploader::done(const HttpResult& result, EngineContext& engine, Settings& settings) {
    const auto now = std::chrono::steady_clock::now();
    const std::size_t sent = store_.with([](EventLogStore& log) { return log.inFlight().size(); });
    if (result.retryAfterSeconds > 0) {
        // The endpoint says when to come back; an absurd wait is cut to an hour.
        retryNotBefore_ = now + std::chrono::seconds(std::min<long>(result.retryAfterSeconds,
                                                                    Analytics::kMaxRetryAfter.count()));
    }
    bool failed = !result.ok;
    if (result.ok) {
        settings.PushInterval = initialPushInterval_;
        pacer_.accepted(sent, requestBodyBytes_, now - requestStarted_);
        store_.with([](EventLogStore& log) { log.batchAccepted(); });
        // A backlog goes out batch after batch; the interval applies again once it has gone.
        sendAtOnce_ = requestLeftEvents_;
    } else {
        diagnostics_(LogKind::Error, LogLevel::WARNING, "API ERROR: " + result.error);
        const bool tooLarge = result.status == 413;
        if ((tooLarge || refusedForGood(result.status)) && sent > 1) {
            // Some event of the batch is refused (or the batch is too large): the same events go
            // again at once, in smaller batches, until the refused one is alone.
            if (tooLarge) {
                pacer_.tooLarge(sent, requestBodyBytes_);
            } else {
                pacer_.refused(sent);
            }
            store_.with([](EventLogStore& log) { log.batchReturned(); });
            sendAtOnce_ = true;
            failed = false;
        } else if (tooLarge || refusedForGood(result.status)) {
            // One event the endpoint refuses: it is set aside, so that it no longer holds up the others.
            std::string error;
            const std::string event = store_.with([](EventLogStore& log) { return log.inFlight().front(); });
            switch (refused_.keep(event, result.status, result.bodyStart, error)) {
            case RefusedEventFile::Outcome::Kept:
                diagnostics_(LogKind::Error, LogLevel::WARNING,
                             "EVENT SET ASIDE: the endpoint refused it with HTTP status " +
                                 std::to_string(result.status) + " (" + answerLine(result.bodyStart) +
                                 "); kept in " + RefusedEventFile::kFileName);
                sendAtOnce_ = store_.with([](EventLogStore& log) {
                    log.batchAccepted();
                    return !log.empty();
                });
                failed = false;
                break;
            case RefusedEventFile::Outcome::Full:
                if (!refusedFullReported_)
                    diagnostics_(LogKind::Error, LogLevel::FATAL,
                                 std::string("the file of refused events (") + RefusedEventFile::kFileName +
                                     ") is full: refused events stay in the log");
                refusedFullReported_ = true;
                break;
            case RefusedEventFile::Outcome::Failed:
                diagnostics_(LogKind::Error, LogLevel::FATAL,
                             std::string("cannot set a refused event aside: ") + error);
                break;
            }
        } else if (result.timedOut) {
            pacer_.timedOut(sent, requestBodyBytes_);
        }
    }
    if (failed) {
        // A failed batch goes back behind what was recorded meanwhile, so newer events are not held up.
        store_.with([](EventLogStore& log) { log.batchFailed(); });
        settings.PushInterval = std::min(settings.PushInterval + 1.f,
                                         std::max(Analytics::kMaxPushInterval, initialPushInterval_));
    }
    requestRunning_ = false;
    requestEndedFrame_ = engine.time().frameCount;
}

} // namespace sb::client
