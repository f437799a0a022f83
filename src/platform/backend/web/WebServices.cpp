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

// localStorage holds about 5 MB of text for the whole page, and a file goes in as base64 (4/3 of
// its size): 1 MiB of log takes about 1.4 MB of it and leaves the rest to the other files. Each
// change of a file copies the whole file into storage.
GrowingFileLimits growingFileLimits() {
    return {std::size_t{1} << 20, true};
}

} // namespace sb::backend
