#pragma once

#include <glm/vec2.hpp>

namespace sb {

class EngineContext;

// Size of the screen (or of the letterboxed game view) in pixels, origin bottom left: the space
// of pointer positions. The window backend sets it; headless runs keep the portrait reference
// size.
struct Screen {
    float width = 540.f;
    float height = 960.f;
    // Pixels along each edge that a notch, a rounded corner or the system's bars may cover (the
    // browser's safe-area insets); elements laid out with RectTransform::safeArea stay clear.
    float insetTop = 0.f, insetRight = 0.f, insetBottom = 0.f, insetLeft = 0.f;

    glm::vec2 size() const { return {width, height}; }
    static Screen& of(EngineContext& engine);
};

} // namespace sb
