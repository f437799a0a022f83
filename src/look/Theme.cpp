#include "look/Theme.h"

#include "core/Worlds.h"

#include <array>

namespace sb::look {

namespace {
constexpr Color c(std::uint32_t hex) {
    return Color::rgb(hex);
}

// Grounds stay light enough that the HUD's dark texts over them keep 4.5:1, and every sand skin
// has a grain colour that stands out from both ends of each sky, which the stream falls through.
constexpr std::array<Theme, kThemeCount> kThemes{{
    {Backdrop::Meadow, c(0x7EC8F0), c(0xDDF3FF), c(0x8BC34A), c(0x689F38), c(0xB98B55), c(0x8D6538),
     c(0xE9B95F), c(0xC99A45), c(0xF7DA9B), c(0xFFFFFF), c(0xB5DDA0), c(0xFFF59D)},
    {Backdrop::Dunes, c(0xF2A07F), c(0xFDE2E4), c(0xE8C27A), c(0xC9A05A), c(0x8E6B4A), c(0x664A30),
     c(0xD9A54E), c(0xB88537), c(0xF2CC83), c(0xF0C98C), c(0xF7D9AE), c(0xFFF3C4)},
    {Backdrop::Beach, c(0x4FC3F7), c(0xE1F5FE), c(0xF5E3B5), c(0xD9C08A), c(0xA1887F), c(0x6D4C41),
     c(0xEBCF94), c(0xCBAE6F), c(0xFFF4D6), c(0x29B6F6), c(0x81D4FA), c(0xFFF176)},
    {Backdrop::Forest, c(0xF2A65A), c(0xFBDCD2), c(0xA5B35A), c(0x7F8C3A), c(0x9C6B44), c(0x6B4528),
     c(0xDFAE5C), c(0xB98A3F), c(0xF1CF8D), c(0xD84315), c(0xE8A76B), c(0x6D4C41)},
    {Backdrop::Snow, c(0x90B8DE), c(0xEEF5FB), c(0xE8F0F7), c(0xB7C9DA), c(0x8C6A4F), c(0x5D4330),
     c(0xE0B468), c(0xBF9448), c(0xF5D9A0), c(0xFFFFFF), c(0xC5D6E8), c(0xFFFFFF)},
    // Red rock: flat-topped mesas under a deep blue sky that pales to peach.
    {Backdrop::Canyon, c(0x4E9BD8), c(0xFBE3D6), c(0xD9A066), c(0xB87D45), c(0x8C6A4F), c(0x5D4330),
     c(0xE0AE63), c(0xBC8840), c(0xF4D29A), c(0xC8744A), c(0xE3A27C), c(0xFFF3C4)},
    // Jungle: big leaves at the sides, vines from the top, flowers.
    {Backdrop::Jungle, c(0x6CC4B0), c(0xE3F5D5), c(0x8FBF5A), c(0x5E8F35), c(0xA0724A), c(0x6B4528),
     c(0xE3B460), c(0xC0903F), c(0xF5D697), c(0x4E9A4A), c(0x8CC98A), c(0xFF8A65)},
    // Spring: blossoming trees and falling petals.
    {Backdrop::Blossom, c(0x9FC9F2), c(0xFCE4EC), c(0xA5D6A7), c(0x7CB77F), c(0xB98B55), c(0x8D6538),
     c(0xE9B95F), c(0xC99A45), c(0xF7DA9B), c(0xF48FB1), c(0xF8BBD0), c(0x8D6E63)},
    {Backdrop::Night, c(0x2A3566), c(0x8E7CC3), c(0x9CCC65), c(0x7CB342), c(0xC49A6C), c(0x8D6538),
     c(0xE9B95F), c(0xC99A45), c(0xF7DA9B), c(0x3D4A80), c(0x5C5796), c(0xFFF8E1)},
    // A smoking volcano far off, its glow, ash on the ground.
    {Backdrop::Volcano, c(0xC98B7A), c(0xF3D5C4), c(0xBCAAA4), c(0x8D7B75), c(0xB98B55), c(0x8D6538),
     c(0xE3B062), c(0xC29145), c(0xF4D49B), c(0x6D4C41), c(0xA1887F), c(0xFF7043)},
}};
} // namespace

const Theme& theme(int index) {
    const int n = static_cast<int>(kThemes.size());
    return kThemes[static_cast<std::size_t>(((index % n) + n) % n)];
}

const Theme& themeForLevel(int level) {
    // From the level itself, not its record: the ten themes cover one round of ten worlds, and
    // each later round starts one theme further on.
    const long long world = worldOfLevel(level) - 1LL;
    const long long round = world / kThemeCount;
    return kThemes[static_cast<std::size_t>((world + round) % kThemeCount)];
}

} // namespace sb::look
