#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <glm/vec3.hpp>

namespace sb {

class BoxCollider;
class Collider;
class KnifeController;
class Rigidbody;

// Moves the knife with the finger: each drag event moves the knife's body towards the finger
// by at most MovementLimit, in the plane z = 0. While not cutting the knife aims at the bag's
// height; pressing into a tilted obstacle refuses further steps forward; letting go snaps the
// knife home.
class KnifeMovement : public Component {
public:
    static constexpr float MovementLimit = 0.5f;
    static constexpr float kObstacleAngle = 8.f; // degrees of tilt either way that still pass

    // Designer data.
    Transform* MoveReference = nullptr;

    bool dragging = false;
    bool movingBack = false;
    bool reachedLimit = false;
    float colMin = 0.f, colMax = 0.f;
    CompRef<KnifeController> knifeController;
    CompRef<Rigidbody> rb;
    glm::vec3 initialPos{0.f};
    glm::vec3 offset{0.f};
    glm::vec3 screenPoint{0.f};
    CompRef<BoxCollider> colBox;

    void PointerDown(EventParam p);
    void PointerDrag(EventParam p);
    void PointerUp(EventParam p);
    void StageLoaded(EventParam);
    void BoardMoveController(EventParam);
    void BoardDragMove(EventParam);

    // Whether touching an object with this local rotation about z (degrees) stops the knife.
    static bool tiltedObstacle(float zDegrees);

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;
    void onDestroy() override;
    void onContactStay(Collider& other) override;
    void onContactExit(Collider& other) override;
};

} // namespace sb
