/*
 * Ties the name "Camera" and its field keys to the class and its public members, so content files
 * that use these keys depend on their exact spelling.
 */
#include "platform/camera/CameraTypes.h"

#include "platform/camera/Camera.h"
#include "platform/content/Registration.h"

namespace sb {

void registerCameraTypes(Registry& r) {
    r.component<Camera>("Camera")
        .field("fieldOfView", &Camera::fieldOfView)
        .field("minAspect", &Camera::minAspect)
        .field("keepWidth", &Camera::keepWidth)
        .field("pinnedRow", &Camera::pinnedRow)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("backgroundColor", &Camera::backgroundColor);
}

} // namespace sb
