#pragma once

namespace sb {
class Registry;

// Registers the camera component.
void registerCameraTypes(Registry& r);
} // namespace sb
