#pragma once

#include <cstddef>

namespace sb::test {

// Counters kept by the replaced global allocation functions of a test program that links
// AllocationCounter.cpp (every form of operator new and delete, so that a sanitizer build sees
// matching pairs).
struct AllocationStats {
    std::size_t count = 0;
    std::size_t bytes = 0;
    std::size_t largest = 0;
};
void resetAllocationStats();
AllocationStats allocationStats();

} // namespace sb::test
