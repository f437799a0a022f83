#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sb {

// Whether n bytes at a and b are equal, inline and without a library call: short keys (event
// names, counters by name) compared on hot paths, where a call to memcmp costs more than the
// comparison. Reads only the n bytes of each side.
inline bool sameBytes(const char* a, const char* b, std::size_t n) {
    auto load8 = [](const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    auto load4 = [](const char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            if (load8(a + i) != load8(b + i)) return false;
        }
        return load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

} // namespace sb
