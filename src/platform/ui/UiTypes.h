#pragma once

namespace sb {

class Registry;

// Registers the user-interface toolkit: Canvas, RectTransform, Image, Text, Button, Dropdown,
// ScrollRect.
void registerUiTypes(Registry& r);

} // namespace sb
