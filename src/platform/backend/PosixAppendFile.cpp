/*
 * Appends bytes to an existing file and reports success only once makeAppendDurable() agrees; on
 * failure it tries to cut the file back to the length the caller names.
 */
#include "platform/backend/AppendDurable.h"
#include "platform/serial/PlatformFiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Appending through POSIX calls, the same on both backends; what makes an appended record last is
// each backend's own makeAppendDurable().
namespace sb::backend {

AppendFile::~AppendFile() {
    close();
}

bool AppendFile::open(const std::filesystem::path& path, std::string& error) {
    close();
    // Without O_CREAT a missing file is an error; O_APPEND puts each write at the current end.
    handle_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (handle_ >= 0) return true;
    error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return false;
}

void AppendFile::close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

// With keepBytes 100, a 30-byte append that fails after 12 bytes is truncated back to 100.
// Interrupted and short writes carry on from where they stopped.
bool AppendFile::append(std::string_view bytes, std::size_t keepBytes, std::string& error) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    int failure = handle_ < 0 ? EBADF : 0;
    while (failure == 0 && left > 0) {
        const ssize_t written = ::write(handle_, data, left);
        if (written < 0) {
            if (errno != EINTR) failure = errno;
            continue;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (failure == 0) failure = makeAppendDurable(handle_);
    if (failure == 0) return true;
    if (handle_ >= 0) (void)!::ftruncate(handle_, static_cast<off_t>(keepBytes));
    error = std::strerror(failure);
    return false;
}

} // namespace sb::backend
