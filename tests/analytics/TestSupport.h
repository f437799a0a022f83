#pragma once

#include "../support/TempDir.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sb::test {

// Counters kept by the replaced global operator new of this test program.
struct AllocationStats {
    std::size_t count = 0;
    std::size_t bytes = 0;
    std::size_t largest = 0;
};
void resetAllocationStats();
AllocationStats allocationStats();

} // namespace sb::test
