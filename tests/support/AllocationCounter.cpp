// Replaces the global allocation functions of the test program that links it, so that its tests
// can see how much a piece of code allocates.

#include <atomic>
#include <cstdlib>
#include <new>

#include "AllocationCounter.h"

namespace {

// These are constant-initialised, so allocations made by other static constructors before main are
// already counted correctly.
std::atomic<std::size_t> gCount{0};
std::atomic<std::size_t> gBytes{0};
std::atomic<std::size_t> gLargest{0};

// Records the request, then allocates. It returns null on failure and leaves it to each operator
// to throw or pass the null on. An alignment of 0 means the default one.
void* allocate(std::size_t size, std::size_t alignment = 0) {
    gCount.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(size, std::memory_order_relaxed);
    std::size_t seen = gLargest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once another thread has stored something at
    // least as large. With 64 seen and a size of 100, a rival's 200 stops it.
    while (size > seen && !gLargest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // operator new must not return null for zero bytes, which malloc(0) may do. The tally above
    // still records 0.
    if (size == 0) size = 1;
    if (alignment > alignof(std::max_align_t)) {
        // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 128.
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    return std::malloc(size);
}

} // namespace

namespace sb::test {

void resetAllocationStats() {
    gCount = 0;
    gBytes = 0;
    gLargest = 0;
}

// The three loads are separate, so the figures only belong together while no other thread
// allocates.
AllocationStats allocationStats() {
    return {gCount.load(), gBytes.load(), gLargest.load()};
}

} // namespace sb::test

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocate(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* p = allocate(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
// free releases memory from both malloc and aligned_alloc, so every form of delete can be the
// same.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
