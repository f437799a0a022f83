/*
 * Works out how canvas units map to screen pixels, from the screen alone or from the main camera.
 * size and canvasRect both divide by scaleFactor, so they stay consistent with it.
 */
#include "platform/ui/Canvas.h"

#include "platform/camera/Camera.h"
#include "platform/input/Screen.h"
#include "platform/ui/EventSystem.h"

#include <algorithm>

namespace sb {

float Canvas::scaleFactor() const {
    const Screen& s = Screen::of(engine());
    // Also keeps the divisions below from meeting a zero.
    if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f || s.width <= 0.f || s.height <= 0.f)
        return 1.f;
    if (followCamera)
        if (const Camera* cam = Camera::main(engine()))
            return cam->referenceScale(referenceResolution.x, referenceResolution.y);
    // The smaller ratio fits both axes: 1080 x 2400 against 540 x 960 gives min(2, 2.5) = 2, so
    // the canvas measures 540 x 1200 units.
    return std::min(s.width / referenceResolution.x, s.height / referenceResolution.y);
}

glm::vec2 Canvas::size() const {
    const Screen& s = Screen::of(engine());
    return s.size() / scaleFactor();
}

Rect Canvas::canvasRect() const {
    const glm::vec2 sz = size();
    if (followCamera && referenceResolution.x > 0.f && referenceResolution.y > 0.f)
        if (const Camera* cam = Camera::main(engine())) {
            const glm::vec2 centre = cam->referenceToScreen(referenceResolution * 0.5f, referenceResolution.x,
                                                            referenceResolution.y);
            // Half the size is taken off the centre to get the rectangle's corner.
            const glm::vec2 at = centre / scaleFactor() - sz * 0.5f;
            return {at.x, at.y, sz.x, sz.y};
        }
    return {0.f, 0.f, sz.x, sz.y};
}

void Canvas::onCreate() {
    // A scene with a canvas needs pointer routing; make sure it exists.
    EventSystem::of(engine());
}

} // namespace sb
