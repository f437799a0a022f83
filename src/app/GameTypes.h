#pragma once

namespace sb {
class Registry;

// Registers every component and record type of the engine and the game.
void registerAllTypes(Registry& r);
} // namespace sb
