#pragma once

namespace sb {
class Registry;

// Registers the component types of every folder of the engine, each through its own folder's
// function, in a fixed order: UI, camera, physics, particles, animation, audio.
void registerEngineTypes(Registry& r);
} // namespace sb
