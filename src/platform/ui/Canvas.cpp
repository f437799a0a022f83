#include "platform/ui/Canvas.h"

#include "platform/camera/Camera.h"
#include "platform/context/EngineContext.h"
#include "platform/input/Screen.h"
#include "platform/ui/EventSystem.h"

#include <algorithm>

namespace sb {

float Canvas::scaleFactor() const {
    const Screen& s = Screen::of(engine());
    if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f || s.width <= 0.f || s.height <= 0.f)
        return 1.f;
    if (followCamera)
        if (const Camera* cam = Camera::main(engine()))
            return cam->referenceScale(referenceResolution.x, referenceResolution.y);
    return std::min(s.width / referenceResolution.x, s.height / referenceResolution.y);
}

glm::vec2 Canvas::size() const {
    const Screen& s = Screen::of(engine());
    return s.size() / scaleFactor();
}

void Canvas::onCreate() {
    // A scene with a canvas needs pointer routing; make sure it exists.
    EventSystem::of(engine());
}

} // namespace sb
