#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace sb {

struct FileResult {
    bool ok = true;
    std::string error; // empty when ok

    explicit operator bool() const { return ok; }
    static FileResult failure(std::string message) { return {false, std::move(message)}; }
};

// Replaces the file at `path` with `bytes` so that, whatever happens midway (crash, kill, power
// loss, full disk), the path holds either the complete old content or the complete new content:
// the bytes go to a temporary file in the same folder, which is flushed to disk, renamed over the
// old file, and the folder entry is flushed too. On failure the old file is untouched and the
// temporary file is removed.
FileResult writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Temporary files that a save interrupted by a crash left beside `path`; removes them.
void removeStaleTemporaries(const std::filesystem::path& path);
// The same for every file of a folder (not its subfolders): removes each "<name>.tmp-XXXXXX" that
// an interrupted save left there. Called once at start, before anything in the folder is saved.
// Returns how many were removed.
std::size_t removeStaleTemporariesIn(const std::filesystem::path& folder);

enum class ReadStatus { Ok, NotFound, TooLarge, IoError };

struct FileReadResult {
    ReadStatus status = ReadStatus::Ok;
    std::string bytes;
    std::string error; // empty when ok
};

// Reads the whole file, refusing files larger than `maxBytes` before allocating anything.
FileReadResult readFileBounded(const std::filesystem::path& path, std::size_t maxBytes);

struct SetAsideResult {
    bool ok = false;
    std::filesystem::path newPath;
    std::string error;
};

// Moves a file that could not be read out of the way, to "<name>.corrupt-<UTC time>" beside it,
// so that the next save does not destroy what may still be recovered or examined. Only the newest
// `keep` set-aside copies of the same name are kept, so a file that is damaged on every run cannot
// fill the disk.
SetAsideResult setAsideCorruptFile(const std::filesystem::path& path, std::size_t keep = 3);

} // namespace sb
