#pragma once

#include <glm/vec2.hpp>

namespace sb {

// The centred grid that the store's item holders and the reward chests are laid out in:
// a square of round(sqrt(n)) cells a side, grown by one row (growVertically) or one column
// when that square is too small. Cells fill left to right, top to bottom.
struct StoreGrid {
    int columns = 0;
    int rows = 0;

    static StoreGrid forCount(int n, bool growVertically);
    // Position of cell i relative to the container's anchor, for cells of the given size.
    glm::vec2 cellPosition(int i, glm::vec2 cellSize) const;
};

} // namespace sb
