#pragma once

#include "platform/scene/Ref.h"
#include "platform/ui/RectTransform.h"

#include <glm/vec2.hpp>

namespace sb {

enum class MovementType { Unrestricted, Elastic, Clamped };

// A view that the pointer drags its content through. While dragged, the content follows the
// pointer on the enabled axes and the view measures its velocity (canvas units per second);
// after the drag, with inertia, the content glides on and slows down by decelerationRate per
// second; without inertia it stops at once. An Elastic view brings content that was pulled
// past its edges back over about `elasticity` seconds, a Clamped one at once. The motion runs
// on real time, so a paused game can still scroll its menus. The end of a drag is also told
// to the other components on the view's object (onEndDrag), which may then take over.
class ScrollRect : public Component {
public:
    CompRef<RectTransform> content;
    CompRef<RectTransform> viewport; // the view's own rectangle when unset
    bool horizontal = true;
    bool vertical = false;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;

    glm::vec2 velocity() const { return velocity_; }
    void setVelocity(glm::vec2 v) { velocity_ = v; }
    void stopMovement() { velocity_ = glm::vec2(0.f); }
    bool isDragging() const { return dragging_; }

    // How far the content must move to sit inside its bounds again (zero when it does).
    glm::vec2 boundsOffset() const;

    void onDrag(const PointerEventData& data) override;
    void onEndDrag(const PointerEventData& data) override;
    void onFrame() override;
    void onDisable() override;

private:
    Rect viewRect() const;
    float pointerScale() const;

    glm::vec2 velocity_{0.f};
    glm::vec2 dragStartContent_{0.f};
    glm::vec2 dragStartPointer_{0.f};
    glm::vec2 prevPosition_{0.f};
    bool dragging_ = false;
};

} // namespace sb
