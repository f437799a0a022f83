#include "look/Theme.h"

#include <array>

namespace sb::look {

namespace {
constexpr Color c(std::uint32_t hex) {
    return Color::rgb(hex);
}

// Grounds stay light enough that the HUD's dark texts over them keep 4.5:1.
constexpr std::array<Theme, 6> kThemes{{
    {Backdrop::Meadow, c(0x7EC8F0), c(0xDDF3FF), c(0x8BC34A), c(0x689F38), c(0xB98B55), c(0x8D6538),
     c(0xE9B95F), c(0xC99A45), c(0xF7DA9B), c(0xFFFFFF), c(0xB5DDA0), c(0xFFF59D)},
    {Backdrop::Dunes, c(0xF4B67A), c(0xFFEBD0), c(0xE8C27A), c(0xC9A05A), c(0x8E6B4A), c(0x664A30),
     c(0xD9A54E), c(0xB88537), c(0xF2CC83), c(0xF0C98C), c(0xF7D9AE), c(0xFFF3C4)},
    {Backdrop::Beach, c(0x4FC3F7), c(0xE1F5FE), c(0xF5E3B5), c(0xD9C08A), c(0xA1887F), c(0x6D4C41),
     c(0xEBCF94), c(0xCBAE6F), c(0xFFF4D6), c(0x29B6F6), c(0x81D4FA), c(0xFFF176)},
    {Backdrop::Forest, c(0xF2A65A), c(0xFDE6C8), c(0xA5B35A), c(0x7F8C3A), c(0x9C6B44), c(0x6B4528),
     c(0xDFAE5C), c(0xB98A3F), c(0xF1CF8D), c(0xD84315), c(0xE8A76B), c(0x6D4C41)},
    {Backdrop::Snow, c(0x90B8DE), c(0xEEF5FB), c(0xE8F0F7), c(0xB7C9DA), c(0x8C6A4F), c(0x5D4330),
     c(0xE0B468), c(0xBF9448), c(0xF5D9A0), c(0xFFFFFF), c(0xC5D6E8), c(0xFFFFFF)},
    {Backdrop::Night, c(0x2A3566), c(0x8E7CC3), c(0x9CCC65), c(0x7CB342), c(0xC49A6C), c(0x8D6538),
     c(0xE9B95F), c(0xC99A45), c(0xF7DA9B), c(0x3D4A80), c(0x5C5796), c(0xFFF8E1)},
}};
} // namespace

const Theme& themeForLevel(int level) {
    // From the level itself, not its record: the six themes cover one round of 30 levels, and
    // each later round starts one theme further on.
    const long long played = level > 1 ? level - 1LL : 0LL;
    const long long group = played / 5, round = played / 30;
    return kThemes[static_cast<std::size_t>((group + round) % static_cast<long long>(kThemes.size()))];
}

} // namespace sb::look
