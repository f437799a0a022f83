/*
 * Looks up colours for skin numbers in fixed tables, with no state between calls. A number outside
 * the known range falls back to entry 0, so callers can pass any int.
 */
#include "look/Skins.h"

namespace sb {

namespace {
// Indexed by knife skin number, side by side with kBlades. A longer table also needs the literal
// 12 in both lookups raised, or the new skins show entry 0.
constexpr std::array<std::uint32_t, 12> kHandles{0x6D4C41, 0x263238, 0xC62828, 0x1565C0, 0x2E7D32, 0x6A1B9A,
                                                 0xEF6C00, 0x00838F, 0xAD1457, 0xF9A825, 0x37474F, 0x4E342E};
constexpr std::array<std::uint32_t, 12> kBlades{0xD7DEE6, 0xD7DEE6, 0xD7DEE6, 0xCFD8DC, 0xE0E0E0, 0xD1C4E9,
                                                0xFFE0B2, 0xB2EBF2, 0xF8BBD0, 0xFFF59D, 0x90A4AE, 0xFFD54F};
// Plain sand, then the eight sand skins.
constexpr std::array<std::array<std::uint32_t, 3>, 9> kSands{{
    {0xF2C879, 0xE9B95F, 0xF7DA9B}, // plain
    {0xF2C879, 0xE9B95F, 0xF7DA9B}, // 100 desert
    {0xF5E3B5, 0xE8CF92, 0xFFF4D6}, // 101 beach
    {0xE57373, 0xD84343, 0xF4A3A3}, // 102
    {0x81C784, 0x5FAE63, 0xB2DFB4}, // 103
    {0x64B5F6, 0x3D95DC, 0xA6D5FA}, // 104
    {0xBA68C8, 0x9A45AA, 0xDDA5E6}, // 105
    {0x424242, 0x2B2B2B, 0x6E6E6E}, // 106
    {0xFFD54F, 0xFFB300, 0xFFF59D}, // 107 gold
}};

Color withAlpha(std::uint32_t hex) {
    return Color::rgb(hex);
}
} // namespace

Color knifeHandleColor(int skin) {
    return withAlpha(kHandles[static_cast<std::size_t>(skin >= 0 && skin < 12 ? skin : 0)]);
}

Color knifeBladeColor(int skin) {
    return withAlpha(kBlades[static_cast<std::size_t>(skin >= 0 && skin < 12 ? skin : 0)]);
}

SandPalette sandPalette(int particleItem) {
    // Row 0 is plain sand, so items start one row down: 100 gives row 1 and 107 gives row 8, while
    // 108 or -1 gives row 0.
    const int i = particleItem >= 100 && particleItem < 108 ? particleItem - 99 : 0;
    const auto& p = kSands[static_cast<std::size_t>(i)];
    return {{withAlpha(p[0]), withAlpha(p[1]), withAlpha(p[2])}};
}

SandPalette confettiPalette() {
    return {{withAlpha(0xFFB300), withAlpha(0x35C759), withAlpha(0xE91E63)}};
}

} // namespace sb
