#pragma once

namespace sb {
class Registry;

// Component and record types of the game framework (bus, start-up, levels).
void registerCoreTypes(Registry& r);
} // namespace sb
