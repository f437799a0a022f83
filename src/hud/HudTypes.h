#pragma once

namespace sb {

class Registry;

// Registers the HUD's component types with their designer fields and bindable operations.
void registerHudTypes(Registry& r);

} // namespace sb
