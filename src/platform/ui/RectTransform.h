#pragma once

#include "platform/scene/Component.h"
#include "platform/ui/Rect.h"

#include <glm/vec2.hpp>

namespace sb {

class Canvas;

// Placement of a user-interface element inside its parent's rectangle, in canvas units:
// the anchors pick a point or a stretch of the parent rectangle (0..1 on each axis), the
// pivot is the element's own reference point (0..1), anchoredPosition moves the pivot away
// from the anchor reference point, and sizeDelta is the size beyond the anchors' stretch.
// The object's Transform pose plays no part in UI layout.
class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.f, 0.f};
    glm::vec2 sizeDelta{100.f, 100.f};
    // Kept inside the screen's safe area: an element anchored to an edge of its parent moves in
    // by that edge's inset (Screen), one stretched between two edges shrinks by both. Meant for
    // the HUD's bands and buttons along the canvas's edges.
    bool safeArea = false;

    // The rectangle in canvas units, origin at the canvas's bottom-left corner.
    Rect canvasRect() const;
    // The rectangle in screen pixels, origin bottom left.
    Rect screenRect() const;
    // Width and height in canvas units (what a layout means by "its size").
    glm::vec2 rectSize() const { return canvasRect().size(); }
    float width() const { return rectSize().x; }
    float height() const { return rectSize().y; }

    // The canvas this element is drawn on (nearest in the parents), or null.
    Canvas* canvas() const;

    // Rectangle in canvas units of what lays out the object's children.
    static Rect parentRectOf(EngineContext& engine, const Transform* parent);

private:
    void keepInside(Rect& r) const;
};

} // namespace sb
