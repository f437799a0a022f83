#pragma once

#include "platform/context/EngineContext.h"

#include <glm/vec2.hpp>

namespace sb {

// Size of the screen (or of the letterboxed game view) in pixels, origin bottom left: the space
// of pointer positions. The window backend sets it; headless runs keep the portrait reference
// size.
struct Screen {
    float width = 540.f;
    float height = 960.f;

    glm::vec2 size() const { return {width, height}; }
    static Screen& of(EngineContext& engine) { return engine.classState<Screen>(); }
};

} // namespace sb
