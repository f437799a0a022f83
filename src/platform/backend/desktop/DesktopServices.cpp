#include "platform/backend/Backend.h"

namespace sb::backend {

const char* name() {
    return "desktop";
}

// writeFileAtomically has already flushed the file and its folder entry to disk.
std::string fileChanged(const std::filesystem::path&) {
    return {};
}

} // namespace sb::backend
