#pragma once

namespace sb {

class Registry;

// The stage's movers, fixed knives, cube doors and boards.
void registerMoverTypes(Registry& r);

} // namespace sb
