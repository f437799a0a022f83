#pragma once

namespace sb {
class Registry;

// Registers the animation components: SkinnedMesh, Animator.
void registerAnimTypes(Registry& r);
} // namespace sb
