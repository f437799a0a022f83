#include "play/movers/OpenCubeObject.h"

#include "platform/scene/GameObject.h"
#include "play/movers/PressThrough.h"

namespace sb {

namespace {
// Where the doors stand open, in world space (stages sit at the origin).
constexpr glm::vec3 kOpen[2] = {{2.75f, 0.73f, 0.f}, {4.75f, 0.73f, 0.f}};
} // namespace

void OpenCubeObject::onCreate() {
    hearPressesThroughTouchArea(engine());
}

void OpenCubeObject::onPressed() {
    for (std::size_t i = 0; i < Kapilar.size() && i < 2; ++i) {
        if (GameObject* door = Kapilar[i].get()) door->transform().setPosition(kOpen[i]);
    }
}

} // namespace sb
