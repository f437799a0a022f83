/*
 * Finds the RectTransform on the graphic's own object at each call.
 */
#include "platform/ui/Graphic.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace sb {

RectTransform* Graphic::rectTransform() const {
    return gameObject().getComponent<RectTransform>();
}

} // namespace sb
