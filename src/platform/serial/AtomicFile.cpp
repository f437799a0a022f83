/*
 * Replaces files so that a reader sees either the old or the new contents, reads files up to a
 * size limit, and moves damaged files out of the way. A write goes to a uniquely named temporary
 * in the target's own folder, is flushed, and is then renamed over the target. A process that dies
 * in between leaves such a temporary behind, and the two cleanup functions recognise it by the
 * same name pattern. Outcomes are reported through result objects carrying a message built from
 * errno, and changed paths are passed on to backend::fileChanged.
 */
#include "platform/serial/AtomicFile.h"

#include "platform/serial/PlatformFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sb {

namespace {

// Copies the text at once, because a later strerror call may overwrite the buffer it returns.
std::string errnoText(int error) {
    return std::strerror(error);
}

// Closes a descriptor on every path out of a function.
class FileDescriptor {
public:
    // Takes ownership of the descriptor. A negative value from a failed open is accepted and is
    // not closed.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the result: a failed close can be the first report of a failed write.
    int close() {
        const int result = ::close(fd_);
        // Forgotten even when the close failed, so the destructor does not close the number again;
        // another open may have been given it by then.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// A write may take fewer bytes than asked: if 4 of 10 are taken, the loop continues with the
// remaining 6. A call interrupted by a signal is repeated. The error argument is set only when the
// result is false.
bool writeAll(int fd, std::string_view bytes, int& error) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string temporaryPrefix(const std::filesystem::path& path) {
    return path.filename().string() + ".tmp-";
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    const auto parent = path.parent_path();
    // A bare file name has an empty parent path, which cannot be opened as a folder, so the
    // current folder is named explicitly.
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Fixed width matters here, because setAsideCorruptFile sorts names to find the oldest.
// Milliseconds are padded to three digits: 7 ms past the second ends the stamp in 007Z.
std::string utcStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    char withMillis[48];
    std::snprintf(withMillis, sizeof withMillis, "%.*s%03dZ", static_cast<int>(length), text,
                  static_cast<int>(millis));
    return withMillis;
}

} // namespace

FileResult writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary has to be in the same folder, because rename cannot move a file to another
    // file system.
    const std::filesystem::path folder = folderOf(path);
    // mkstemp makes the name unique without any shared counter and creates the file owner-only.
    std::string pattern = (folder / (temporaryPrefix(path) + "XXXXXX")).string();
    // mkostemp overwrites the six X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileDescriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file.valid()) {
        return FileResult::failure("cannot create a temporary file in " + folder.string() + ": " +
                                   errnoText(errno));
    }
    const std::string temporary(name.data());
    // The error code comes in as a value taken before the unlink, which may change errno itself.
    auto fail = [&](const std::string& what, int error) {
        ::unlink(temporary.c_str());
        return FileResult::failure(what + " " + path.string() + ": " + errnoText(error));
    };

    int error = 0;
    if (!writeAll(file.get(), bytes, error)) return fail("cannot write", error);
    // The data must be on disk before the rename. Otherwise a crash could leave the final name
    // pointing at incomplete contents.
    if (::fsync(file.get()) != 0) return fail("cannot flush", errno);
    if (file.close() != 0) return fail("cannot close", errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot replace", errno);
    // The rename has already happened, so a failure from here on leaves the new contents under the
    // final name.
    if (const std::string kept = backend::fileChanged(path); !kept.empty())
        return FileResult::failure("cannot keep " + path.string() + ": " + kept);

    // The rename is durable only once the folder entry is on disk as well.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() || ::fsync(dir.get()) != 0) {
        return FileResult::failure("saved " + path.string() +
                                   " but cannot flush its folder: " + errnoText(errno));
    }
    return {};
}

// Must not run while a write to the same path is under way: it would delete that write's temporary
// and make its rename fail. A folder that cannot be opened is silently left alone.
void removeStaleTemporaries(const std::filesystem::path& path) {
    const std::string prefix = temporaryPrefix(path);
    std::error_code ec;
    std::filesystem::directory_iterator it(folderOf(path), ec);
    if (ec) return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // The exact length, prefix plus six characters, spares files that merely begin the same
        // way.
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}

// Does the same for a whole folder without knowing the target names, so it checks more of each
// entry: the name's shape, the suffix characters and the file type. Returns how many were removed.
std::size_t removeStaleTemporariesIn(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // mkostemp's suffix: six letters or digits after ".tmp-", after a non-empty name.
        const std::size_t at = name.rfind(".tmp-");
        // For "a.json.tmp-Ab12Cd" the marker is at 6 and the length is 6 + 5 + 6 = 17, so it
        // matches. A position of 0 would mean there is no target name before the marker.
        if (at == std::string::npos || at == 0 || name.size() != at + 5 + 6) continue;
        const bool suffixOk = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at + 5), name.end(),
                                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        std::error_code kind;
        if (!suffixOk || !it->is_regular_file(kind)) continue;
        std::error_code gone;
        if (std::filesystem::remove(it->path(), gone)) ++removed;
    }
    return removed;
}

FileReadResult readFileBounded(const std::filesystem::path& path, std::size_t maxBytes) {
    FileReadResult result;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come; any file
    // that is not regular is refused below anyway.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        // Saved at once, since building the strings below may change errno.
        const int error = errno;
        result.status = error == ENOENT ? ReadStatus::NotFound : ReadStatus::IoError;
        result.error = "cannot open " + path.string() + ": " + errnoText(error);
        return result;
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0) {
        result.status = ReadStatus::IoError;
        result.error = "cannot inspect " + path.string() + ": " + errnoText(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = ReadStatus::IoError;
        result.error = path.string() + " is not a regular file";
        return result;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly maxBytes is accepted.
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        result.status = ReadStatus::TooLarge;
        result.error = path.string() + " holds " + std::to_string(info.st_size) +
                       " bytes, more than the limit of " + std::to_string(maxBytes);
        return result;
    }
    result.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // One read may return less than asked, so the loop goes on until the size seen by fstat is
    // reached. Bytes appended after that are not read.
    while (done < result.bytes.size()) {
        const ssize_t got = ::read(file.get(), result.bytes.data() + done, result.bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            result.status = ReadStatus::IoError;
            result.error = "cannot read " + path.string() + ": " + errnoText(errno);
            result.bytes.clear();
            return result;
        }
        if (got == 0) break; // shrank while reading: what was read is what there is
        done += static_cast<std::size_t>(got);
    }
    result.bytes.resize(done);
    return result;
}

SetAsideResult setAsideCorruptFile(const std::filesystem::path& path, std::size_t keep) {
    SetAsideResult result;
    const std::string base = path.filename().string() + ".corrupt-";
    const std::filesystem::path folder = folderOf(path);
    const std::string stamp = utcStamp();
    std::filesystem::path target = folder / (base + stamp);
    std::error_code ec;
    // Two files set aside in the same millisecond would share a name, so -1, -2 and so on are
    // tried after the stamp.
    for (int n = 1; std::filesystem::exists(target, ec) && n < 1000; ++n) {
        target = folder / (base + stamp + "-" + std::to_string(n));
    }
    if (::rename(path.c_str(), target.c_str()) != 0) {
        result.error = "cannot move " + path.string() + " aside: " + errnoText(errno);
        return result;
    }
    result.ok = true;
    result.newPath = target;
    (void)backend::fileChanged(path);
    (void)backend::fileChanged(target);

    // The stamp sorts by time, so the oldest copies come first by name.
    std::vector<std::filesystem::path> copies;
    std::filesystem::directory_iterator it(folder, ec);
    if (!ec) {
        for (const auto& entry : it) {
            if (entry.path().filename().string().starts_with(base)) copies.push_back(entry.path());
        }
    }
    std::sort(copies.begin(), copies.end());
    // At least one copy is kept, even when the caller passes 0.
    keep = std::max<std::size_t>(keep, 1);
    // With 5 copies and keep at 3, indices 0 and 1 are removed. Adding keep to i, instead of
    // subtracting it from the size, avoids unsigned wrap-around when there are fewer copies than
    // keep.
    for (std::size_t i = 0; i + keep < copies.size(); ++i) {
        std::filesystem::remove(copies[i], ec);
        (void)backend::fileChanged(copies[i]);
    }
    return result;
}

} // namespace sb
