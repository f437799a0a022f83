// libFuzzer target for the stored list of seen element hints ("a,b"): the stored text, a NUL, then
// an element. Adding an element keeps what was stored in front, makes the element read as seen
// when it can be stored at all, and never grows the text past its bound.

#include "hud/ElementHint.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string stored = input.substr(0, nul);
    const std::string element = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    const bool before = sb::ElementHint::seen(stored, element);
    const std::string after = sb::ElementHint::withSeen(stored, element);
    if (after.compare(0, stored.size(), stored) != 0) __builtin_trap();
    if (before && after != stored) __builtin_trap();
    if (after != stored && !sb::ElementHint::seen(after, element)) __builtin_trap();
    if (after.size() > stored.size() && after.size() > 4000) __builtin_trap();
    if (sb::ElementHint::withSeen(after, element) != after && sb::ElementHint::seen(after, element))
        __builtin_trap();
    return 0;
}
