#pragma once

// What each backend does to make bytes just appended to an open file last: 0 when they do, or
// the errno of the failure.
namespace sb::backend {

int makeAppendDurable(int handle);

} // namespace sb::backend
