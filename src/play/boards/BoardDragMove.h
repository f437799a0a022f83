#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <glm/vec3.hpp>

namespace sb {

class Rigidbody;

// A board that the player drags, along x or y only when designers say so, between the
// positions of two marker bodies. While it is held the knife lets go of its drag.
class BoardDragMove : public Component {
public:
    // Designer data.
    ObjRef minGameobject;
    ObjRef maxGameobject;
    bool XDuzlemHareket = false;
    bool YDuzlemHareket = false;

    CompRef<Rigidbody> rb;
    CompRef<Rigidbody> minRb;
    CompRef<Rigidbody> maxRb;
    glm::vec3 screenPoint{0.f};
    glm::vec3 offset{0.f};
    bool boardDrag = false;

    void PointerDown(EventParam p);
    void PointerDrag(EventParam p);

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;
    void onDestroy() override;
    void onPressed() override;
    void onReleased() override;
};

} // namespace sb
