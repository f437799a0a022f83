// The user-property file and the event log's files (EventLogStore), with the end-of-frame sync.

#include "analytics/Analytics.h"

#include "analytics/AnalyticsPersistence.h"
#include "analytics/AnalyticsState.h"
#include "platform/serial/BinarySerializer.h"

#include <algorithm>

namespace sb {

namespace client {
namespace {
// At the end of every frame the changes of the event log reach the disk: one write and one
// data sync when something was recorded, nothing otherwise.
class EventLogFrameEnd : public EngineSystem {
public:
    void endOfFrame() override {
        AnalyticsState& st = state();
        std::lock_guard<std::recursive_mutex> lock(st.syncLock);
        st.eventLog.endFrame();
    }
};
} // namespace

void syncEventLogAtFrameEnd(Engine& engine) {
    if (!engine.system<EventLogFrameEnd>()) engine.addSystem(std::make_unique<EventLogFrameEnd>());
}
} // namespace client

using namespace client;

namespace {
std::filesystem::path userPropertiesPath() {
    return state().dataDir / Analytics::USER_PROPERTIES_FILE;
}

template <class T>
void reportLoad(const SerialResult<T>& r, const char* what) {
    if (r.status == SerialStatus::NotFound) {
        diagnostic(LogKind::Log, LogLevel::DEBUG, std::string(what) + ": " + r.error);
        return;
    }
    // The reader's message already says where a damaged file was moved.
    diagnostic(LogKind::Error, LogLevel::FATAL, std::string(what) + ": " + r.error);
}
} // namespace

void Analytics::LoadUserProperties() {
    AnalyticsState& st = state();
    if (st.dataDir.empty()) return;
    auto r = readValueMapFile(userPropertiesPath());
    if (r.ok()) {
        st.userProperties = std::move(r.value);
        ++st.userVersion;
    } else {
        st.userProperties.clear();
        ++st.userVersion;
        reportLoad(r, "LoadUserProperties");
    }
}

void Analytics::LoadEventLog() {
    AnalyticsState& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    st.eventLog.setDiagnostics({
        [](const std::string& m) { diagnostic(LogKind::Error, LogLevel::FATAL, m); },
        [](const std::string& m) { diagnostic(LogKind::Log, LogLevel::DEBUG, m); },
        [](const std::string& m) { diagnostic(LogKind::Warning, LogLevel::FATAL, m); },
    });
    st.eventLog.setLimits(EventLogStore::platformLimits());
    st.eventLog.load(st.dataDir);
    // Refused events set aside: a small share of what the platform lets the log take.
    st.refused.open(st.dataDir,
                    std::min<std::size_t>(std::size_t{256} << 10, st.eventLog.limits().maxFileBytes / 4));
}

void Analytics::SaveUserProperties() {
    AnalyticsState& st = state();
    if (st.dataDir.empty()) return;
    if (auto r = writeValueMapFile(userPropertiesPath(), st.userProperties); !r) {
        diagnostic(LogKind::Error, LogLevel::FATAL, "SaveUserProperties: " + r.error);
    }
}

void Analytics::SaveEventLog() {
    AnalyticsState& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    st.eventLog.save();
}

std::vector<std::string> Analytics::EventLogSnapshot() {
    AnalyticsState& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    return st.eventLog.waiting();
}

std::size_t Analytics::EventLogSize() {
    AnalyticsState& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    return st.eventLog.size();
}

const ValueMap& Analytics::UserProperties() {
    return state().userProperties;
}

std::vector<std::string> Analytics::TakeEventLog() {
    AnalyticsState& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    return st.eventLog.takeAll();
}

} // namespace sb
