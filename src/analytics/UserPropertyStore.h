#pragma once

#include "platform/serial/TypedValue.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace sb::client {

class Diagnostics;

// The user properties that every event carries, in memory and in the file "tw_an_us" of the data
// folder (rewritten whole at every change). Each change bumps a version, so that the recorder
// writes its kept members again only when they changed.
class UserPropertyStore {
public:
    // The folder of the file (empty: memory only).
    void setFolder(const std::filesystem::path& dataDir) { folder_ = dataDir; }

    const ValueMap& values() const { return values_; }
    std::uint64_t version() const { return version_; }

    // Changes in memory; save() writes them.
    void set(std::string_view key, TypedValue value);
    void setAll(const ValueMap& values);

    void load(const Diagnostics& diagnostics);
    void save(const Diagnostics& diagnostics) const;

private:
    std::filesystem::path folder_;
    ValueMap values_;
    std::uint64_t version_ = 0;
};

} // namespace sb::client
