/*
 * Sizes a near-square grid for a number of cells and turns a cell index into an offset from the
 * centre.
 */
#include "store/StoreGrid.h"

#include <cmath>

namespace sb {

StoreGrid StoreGrid::forCount(int n, bool growVertically) {
    const int k = static_cast<int>(std::floor(std::sqrt(static_cast<double>(n < 0 ? 0 : n)) + 0.5));
    StoreGrid g{k, k};
    // (k + 1) * k >= n always holds for k = round(sqrt(n)), so one line is enough.
    if (k * k < n) {
        // For 5, k is 2 and 4 cells fall short, so one side becomes 3.
        if (growVertically) {
            ++g.rows;
        } else {
            ++g.columns;
        }
    }
    return g;
}

glm::vec2 StoreGrid::cellPosition(int i, glm::vec2 cellSize) const {
    // A default grid has no columns; dividing by 0 must not happen.
    const int cols = columns < 1 ? 1 : columns;
    const int r = i / cols;
    const int c = i % cols;
    return {-cellSize.x * static_cast<float>(cols - 1) / 2.f + static_cast<float>(c) * cellSize.x,
            cellSize.y * static_cast<float>(rows - 1) / 2.f - static_cast<float>(r) * cellSize.y};
}

} // namespace sb
