#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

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

// A file that grows at its end (a journal), open for appending. The desktop's appends reach the
// disk before append() returns; the browser's go to its memory file system, and the caller then
// has fileChanged() copy the file into storage that outlives the page.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the existing file at `path` for appending (closing any file open before); false with
    // the reason when it cannot be.
    bool open(const std::filesystem::path& path, std::string& error);
    void close();
    bool isOpen() const { return handle_ >= 0; }

    // Appends `bytes` and makes them durable. When that fails the file is cut back to `keepBytes`
    // (its size before the call, so that a record written in part cannot hide the records that
    // follow it later) and the reason comes back.
    bool append(std::string_view bytes, std::size_t keepBytes, std::string& error);

private:
    int handle_ = -1;
};

} // namespace sb::backend
