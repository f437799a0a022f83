/*
 * Turns a camera into the matrix from world to clip space and hands it to the renderer with the
 * camera's axes. The aspect is read from the renderer's current view, so useCamera has to run
 * again when that view changes.
 */
#include "platform/render/CameraView.h"

#include "platform/camera/Camera.h"
#include "platform/render/Renderer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace sb {

glm::mat4 viewProjection(const Camera& camera, float aspect) {
    const Transform& t = camera.transform();
    const glm::mat4 world = glm::translate(glm::mat4(1.f), t.position()) * glm::mat4_cast(t.rotation());
    const glm::mat4 view = glm::inverse(world);
    const float tanHalf = camera.tanHalfVertical(aspect);
    const float n = camera.nearClipPlane, f = camera.farClipPlane;
    glm::mat4 p(0.f);
    p[0][0] = 1.f / (tanHalf * aspect);
    p[1][1] = 1.f / tanHalf;
    // A picture moved off the centre: the screen's centre row is this far above the view axis.
    p[2][1] = -camera.tanCentreVertical(aspect) / tanHalf;
    p[2][2] = (f + n) / (f - n);
    // Clip w becomes the camera-space z, so z = n lands on depth -1 and z = f on 1.
    p[2][3] = 1.f;
    p[3][2] = -2.f * f * n / (f - n);
    return p * view;
}

void useCamera(Renderer& r, const Camera& camera) {
    const float aspect = r.viewWidth() / std::max(1.f, r.viewHeight());
    const glm::quat rot = camera.transform().rotation();
    // The last argument is pixels per world unit at depth 1: a 960 pixel view with a tangent of
    // 0.5 gives 960.
    r.setCamera(viewProjection(camera, aspect), rot * glm::vec3(1, 0, 0), rot * glm::vec3(0, 1, 0),
                rot * glm::vec3(0, 0, 1), r.viewHeight() * 0.5f / camera.tanHalfVertical(aspect));
}

} // namespace sb
