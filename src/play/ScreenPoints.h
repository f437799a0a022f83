#pragma once

#include <glm/vec3.hpp>

namespace sb {

class Engine;

// The main camera's conversions between world points and screen points (pixels plus depth),
// for the play code. Without a main camera a point maps to itself.
glm::vec3 worldToScreenPoint(Engine& engine, const glm::vec3& world);
glm::vec3 screenToWorldPoint(Engine& engine, const glm::vec3& screen);

} // namespace sb
