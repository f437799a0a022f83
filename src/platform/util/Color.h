/*
 * Keeps a colour as four floats and builds one from hex text, a packed integer or the defaults.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sb {

// RGBA colour with components in 0..1.
struct Color {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;

    bool operator==(const Color&) const = default;

    // "#RRGGBB" or "#RRGGBBAA"; nullopt on anything else.
    static std::optional<Color> fromHex(std::string_view text);
    // Red is in bits 16 to 23, and higher bits are ignored: 0xff8000 gives 1, about 0.502 and 0,
    // with alpha 1.
    static constexpr Color rgb(std::uint32_t hex) {
        return {static_cast<float>((hex >> 16) & 0xff) / 255.f, static_cast<float>((hex >> 8) & 0xff) / 255.f,
                static_cast<float>(hex & 0xff) / 255.f, 1.f};
    }
    static constexpr Color white() { return {}; }
    static constexpr Color clear() { return {0.f, 0.f, 0.f, 0.f}; }
};

inline std::optional<Color> Color::fromHex(std::string_view text) {
    // The length test comes first, so the index below is valid even for empty text.
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Alpha keeps this 1 when the text has six digits, as the loop then fills three entries.
    float v[4] = {1.f, 1.f, 1.f, 1.f};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int hi = nibble(text[1 + i * 2]);
        const int lo = nibble(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[i] = static_cast<float>(hi * 16 + lo) / 255.f;
    }
    return Color{v[0], v[1], v[2], v[3]};
}

} // namespace sb
