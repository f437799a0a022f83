// libFuzzer target for the stored inventory text ("id:equipped:amount|" per entry). Whatever is
// read back must be written and read again to the same entries.

#include "store/ZenkPlayer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = sb::ZenkPlayer::parse(text);
    const std::string again = sb::ZenkPlayer::format(parsed.entries);
    const auto reread = sb::ZenkPlayer::parse(again);
    if (reread.malformed || reread.entries.size() != parsed.entries.size()) __builtin_trap();
    for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
        const auto& a = parsed.entries[i];
        const auto& b = reread.entries[i];
        if (a.itemID != b.itemID || a.isEquipped != b.isEquipped || a.amount != b.amount) __builtin_trap();
    }
    return 0;
}
