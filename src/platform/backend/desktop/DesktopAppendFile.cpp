#include "platform/backend/AppendDurable.h"

#include <cerrno>

#include <unistd.h>

// Appending on the desktop: an append counts as written once its data, and the file size it
// changes, are synced to the disk.
namespace sb::backend {

int makeAppendDurable(int handle) {
    return ::fdatasync(handle) == 0 ? 0 : errno;
}

} // namespace sb::backend
