#pragma once

#include "platform/scene/Component.h"
#include "platform/util/Color.h"

namespace sb {

class RectTransform;

// Something the canvas draws: it sits on an object with a RectTransform and has a colour.
// raycastTarget decides whether it catches the pointer.
class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
};

} // namespace sb
