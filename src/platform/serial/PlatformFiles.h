#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// What the platform's backend does for the files of the data folder; each backend
// (platform/backend/desktop, platform/backend/web) implements these.
namespace sb::backend {

// Called once a file was replaced, created or removed on the file system (writeFileAtomically and
// the set-aside of damaged files call it). The desktop's files are already on disk; the browser's
// live in memory, and the backend copies the file's new state into storage that outlives the page
// before returning. Empty when the change is kept; otherwise why it is not (the caller must not
// report the write as saved).
std::string fileChanged(const std::filesystem::path& path);

// What the storage behind the data folder takes of a file that grows until its contents are sent
// away (a log).
struct GrowingFileLimits {
    // The largest such a file may become.
    std::size_t maxBytes;
    // Every change of a file costs a copy of the whole file (fileChanged in the browser), so an
    // appended file must stay small and be folded into its larger file early.
    bool changesCopyWholeFile;
};
GrowingFileLimits growingFileLimits();

} // namespace sb::backend
