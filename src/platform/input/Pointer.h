#pragma once

#include <glm/vec2.hpp>

namespace sb {

enum class PointerPhase { Down, Drag, Up };

// One pointer step in screen pixels (origin bottom left).
struct PointerEvent {
    PointerPhase phase = PointerPhase::Down;
    int pointerId = 0;
    glm::vec2 position{0.f};
};

// What a pointer handler is told.
struct PointerEventData {
    int pointerId = 0;
    glm::vec2 position{0.f};
    glm::vec2 pressPosition{0.f};
    glm::vec2 delta{0.f};
};

} // namespace sb
