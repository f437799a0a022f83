#pragma once

namespace sb {
class Registry;

// Registers the play's component types (bag, knife, streams, bucket, knife drag, prop markers)
// and the camera move, with their designer fields.
void registerPlayTypes(Registry& r);
} // namespace sb
