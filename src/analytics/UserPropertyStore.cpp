/*
 * Keeps a map of typed values in memory and moves it to and from one file in the data folder. The
 * setters touch only the map, while load() replaces it whole. With no folder set, load() and
 * save() return at once and the map stays as it is.
 */
#include "analytics/UserPropertyStore.h"

#include "analytics/Analytics.h"
#include "analytics/Diagnostics.h"
#include "platform/serial/BinarySerializer.h"

namespace sb::client {

void UserPropertyStore::set(std::string_view key, TypedValue value) {
    values_.set(key, std::move(value));
    ++version_;
}

void UserPropertyStore::setAll(const ValueMap& values) {
    for (const auto& [k, v] : values)
        values_.set(k, v);
    ++version_;
}

void UserPropertyStore::load(const Diagnostics& diagnostics) {
    if (folder_.empty()) return;
    auto r = readValueMapFile(folder_ / Analytics::USER_PROPERTIES_FILE);
    // Bumped before the outcome is known, because a failed read empties the map and that is a
    // change too.
    ++version_;
    if (r.ok()) {
        values_ = std::move(r.value);
        return;
    }
    values_.clear();
    if (r.status == SerialStatus::NotFound) {
        diagnostics(LogKind::Log, LogLevel::DEBUG, "LoadUserProperties: " + r.error);
        return;
    }
    // The reader's message already says where a damaged file was moved.
    diagnostics(LogKind::Error, LogLevel::FATAL, "LoadUserProperties: " + r.error);
}

void UserPropertyStore::save(const Diagnostics& diagnostics) const {
    if (folder_.empty()) return;
    if (auto r = writeValueMapFile(folder_ / Analytics::USER_PROPERTIES_FILE, values_); !r)
        diagnostics(LogKind::Error, LogLevel::FATAL, "SaveUserProperties: " + r.error);
}

} // namespace sb::client
