#pragma once

#include <glm/mat4x4.hpp>

namespace sb {

class Camera;
class Renderer;

// The camera's perspective (camera space looks down +Z, as the camera's own screen conversions
// do) for a view of the given aspect.
glm::mat4 viewProjection(const Camera& camera, float aspect);

// Makes the renderer's 3D draws go through the camera, for the renderer's current view.
void useCamera(Renderer& r, const Camera& camera);

} // namespace sb
