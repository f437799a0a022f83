#pragma once

#include "platform/render/Painters.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sb {

// The game's sprites: the UI shapes the shader draws itself at any size (rounded cards, pills,
// dots, gauges, switches) and every other sprite as an icon painted here, mostly white so that
// the image colour tints it; skin icons carry their own colours. Unknown names give a plain
// rounded square.
class GameSprites : public SpriteSource {
public:
    SpriteShape shape(std::string_view name) const override;
    std::vector<std::uint8_t> paintIcon(std::string_view name) const override;
};

} // namespace sb
