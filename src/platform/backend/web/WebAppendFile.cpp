#include "platform/backend/AppendDurable.h"

// Appending in the browser goes to the page's memory file system. A sync there would reach
// nothing; what makes an append last is the copy into browser storage that the caller has
// fileChanged() make once the bytes are in.
namespace sb::backend {

int makeAppendDurable(int) {
    return 0;
}

} // namespace sb::backend
