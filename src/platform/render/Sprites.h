#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sb {

// The UI shapes the shader draws itself at any size (rounded cards, pills, dots, gauges); every
// other sprite is an icon painted here.
enum class SpriteShape { Rect, Rounded, Pill, Circle, Switch, Icon };
SpriteShape spriteShape(std::string_view name);

// A square RGBA icon (top row first), mostly white so that the image colour tints it; skin
// icons carry their own colours. Unknown names give a plain rounded square.
constexpr int kIconSize = 128;
std::vector<std::uint8_t> paintIcon(std::string_view name);

} // namespace sb
