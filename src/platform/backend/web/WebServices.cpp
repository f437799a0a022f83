#include "platform/backend/Backend.h"
#include "platform/backend/web/BrowserStorage.h"

namespace sb::backend {

const char* name() {
    return "web";
}

// The memory file system is gone with the page: the file's new state goes to localStorage now,
// synchronously, so a write that was reported saved survives a reload or a killed renderer.
std::string fileChanged(const std::filesystem::path& path) {
    return web::mirrorFile(path);
}

} // namespace sb::backend
