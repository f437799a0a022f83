#pragma once

#include "platform/scene/Component.h"
#include "platform/ui/Rect.h"

#include <glm/vec2.hpp>

namespace sb {

// The root of a user-interface tree. Layout works in canvas units: the reference resolution
// scaled so that it fits the screen on both axes (the canvas is at least the reference size
// in each direction); one canvas unit is scaleFactor() screen pixels. Canvases with a higher
// sortingOrder are drawn, and hit, above the others.
class Canvas : public Component {
public:
    glm::vec2 referenceResolution{540.f, 960.f};
    int sortingOrder = 0;
    // A canvas drawn over the stage (a tutorial pointing at the knife) scales and moves as the
    // main camera scales and places the stage, so it stays on what it points at when a tall
    // phone shows the stage larger or lower.
    bool followCamera = false;

    float scaleFactor() const;
    // Size of the canvas in canvas units.
    glm::vec2 size() const;
    // The screen in canvas units: from the origin, or for a canvas that follows the camera with
    // its centre where the reference screen's centre shows.
    Rect canvasRect() const;

    void onCreate() override;
};

} // namespace sb
