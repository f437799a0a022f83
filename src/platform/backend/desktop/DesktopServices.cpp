#include "platform/backend/Backend.h"

namespace sb::backend {

const char* name() {
    return "desktop";
}

// writeFileAtomically has already flushed the file and its folder entry to disk.
void fileChanged(const std::filesystem::path&) {}

} // namespace sb::backend
