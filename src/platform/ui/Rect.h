#pragma once

#include <glm/vec2.hpp>

namespace sb {

// An axis-aligned rectangle: x, y of the bottom-left corner, then width and height.
struct Rect {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;

    bool operator==(const Rect&) const = default;
    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 size() const { return {width, height}; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges count as inside, so a press on a shared border is not lost between two elements.
    bool contains(glm::vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

} // namespace sb
