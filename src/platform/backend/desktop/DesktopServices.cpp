#include "platform/backend/Backend.h"

namespace sb::backend {

const char* name() {
    return "desktop";
}

// writeFileAtomically has already flushed the file and its folder entry to disk.
std::string fileChanged(const std::filesystem::path&) {
    return {};
}

// The disk takes what the file format allows (64 MiB); appending costs only the bytes appended.
GrowingFileLimits growingFileLimits() {
    return {std::size_t{64} << 20, false};
}

// The desktop stands in for the phone: what Linux tells (and the environment's overrides) is all.
void describeDevice(DeviceFacts&) {}

} // namespace sb::backend
