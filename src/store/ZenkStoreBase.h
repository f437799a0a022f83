#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"

namespace sb {

// Names the parts of the designer-made store page: its first panel, the template item
// holder and the panel's controls. Page copies carry a copy that names their own parts.
class ZenkStoreBase : public Component {
public:
    CompRef<RectTransform> itemContainer;
    CompRef<RectTransform> itemHolder;
    CompRef<RectTransform> itemIcon;     // kept for the designers; the store does not use it
    CompRef<RectTransform> itemEquipped; // kept for the designers; the store does not use it
    CompRef<Button> buyButton;
    CompRef<Button> adButton;
    CompRef<RectTransform> infoText;
    CompRef<RectTransform> progress;
};

// Target for item events: shows an equipped knife skin on the knife.
class ZenkStoreItemEvents : public Component {
public:
    void EquipItem(int id);
};

} // namespace sb
