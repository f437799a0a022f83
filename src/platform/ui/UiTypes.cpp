/*
 * Binds string names to the user-interface enums, components and one plain struct, so that data
 * can refer to them by name. Field entries pair a key with a member pointer, and operation entries
 * pair a name with a method. All of it happens in one pass over the registry passed in, and
 * nothing is kept here.
 */
#include "platform/ui/UiTypes.h"

#include "platform/content/Registration.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiCodecs.h"

namespace sb {

// The enums come before the components, and DropdownOption before Dropdown; keep a new value type
// ahead of the component that uses it.
void registerUiTypes(Registry& r) {
    // The strings are separate from the C++ enumerators: renaming an enumerator leaves the data's
    // spelling alone, while changing a string breaks data that uses the old one.
    r.enumType<FillMethod>("FillMethod", {{"None", FillMethod::None},
                                          {"Horizontal", FillMethod::Horizontal},
                                          {"Vertical", FillMethod::Vertical},
                                          {"Radial", FillMethod::Radial}});
    r.enumType<TextAlign>(
        "TextAlign", {{"Left", TextAlign::Left}, {"Center", TextAlign::Center}, {"Right", TextAlign::Right}});
    r.enumType<MovementType>("MovementType", {{"Unrestricted", MovementType::Unrestricted},
                                              {"Elastic", MovementType::Elastic},
                                              {"Clamped", MovementType::Clamped}});

    r.component<Canvas>("Canvas")
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("followCamera", &Canvas::followCamera);
    r.component<RectTransform>("RectTransform")
        .field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta)
        .field("safeArea", &RectTransform::safeArea);
    // The key fillAmount maps to the member fillAmount_, because fillAmount is the accessor
    // method. The color and raycastTarget members come through Graphic, yet are listed here and
    // again for Text.
    r.component<Image>("Image")
        .field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::fillAmount_)
        .field("raycastTarget", &Image::raycastTarget);
    // The Text constructor turns raycastTarget off, so this field is how data can make a label
    // catch the pointer.
    r.component<Text>("Text")
        .field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("font", &Text::font)
        .field("alignment", &Text::alignment)
        .field("color", &Text::color)
        .field("raycastTarget", &Text::raycastTarget);
    r.component<Button>("Button")
        .field("interactable", &Button::interactable)
        .field("targetGraphic", &Button::targetGraphic)
        .field("pressedColor", &Button::pressedColor)
        .field("disabledColor", &Button::disabledColor)
        .field("onClick", &Button::onClick)
        .operation("Click", &Button::click);
    r.structType<DropdownOption>("DropdownOption")
        .field("text", &DropdownOption::text)
        .field("sprite", &DropdownOption::sprite);
    // The value key points straight at value_, so setting the field does not run setValue. The
    // SetValue operation does go through that method.
    r.component<Dropdown>("Dropdown")
        .field("options", &Dropdown::options)
        .field("value", &Dropdown::value_)
        .field("captionText", &Dropdown::captionText)
        .field("interactable", &Dropdown::interactable)
        .field("onValueChanged", &Dropdown::onValueChanged)
        .operation("SetValue", &Dropdown::setValue);
    r.component<ScrollRect>("ScrollRect")
        .field("content", &ScrollRect::content)
        .field("viewport", &ScrollRect::viewport)
        .field("horizontal", &ScrollRect::horizontal)
        .field("vertical", &ScrollRect::vertical)
        .field("movementType", &ScrollRect::movementType)
        .field("elasticity", &ScrollRect::elasticity)
        .field("inertia", &ScrollRect::inertia)
        .field("decelerationRate", &ScrollRect::decelerationRate)
        .operation("StopMovement", &ScrollRect::stopMovement);
}

} // namespace sb
