#pragma once

namespace sb {

class Registry;

// Registers the user-interface toolkit and the camera: Canvas, RectTransform, Image, Text,
// Button, Dropdown, ScrollRect, Camera.
void registerUiTypes(Registry& r);

} // namespace sb
