#pragma once

#include "platform/scene/Component.h"
#include "platform/util/Color.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace sb {

class EngineContext;

struct Ray {
    glm::vec3 origin{0.f};
    glm::vec3 direction{0.f, 0.f, 1.f}; // unit length
};

// A perspective camera looking along its object's forward axis (+Z), world up along +Y.
// Screen points are pixels of the whole screen (origin bottom left) plus a depth: the
// distance in world units in front of the camera along its view axis.
class Camera : public Component {
public:
    float fieldOfView = 60.f; // vertical, degrees
    // On a screen narrower than this aspect (width / height) the vertical field widens so that
    // the screen still spans the width it would at this aspect: a tall phone shows more above
    // and below the play, never less of its sides. 0 keeps the vertical field on every screen.
    float minAspect = 0.f;
    // The share of that width (0..1] that must stay in view on such a screen: below 1 the
    // widening stops early, so the play is drawn larger and the sides beyond that share are cut
    // (up to the vertical field of minAspect itself, where the height is used whole). 1 keeps
    // the whole width.
    float keepWidth = 1.f;
    // On such a screen, the row of the reference picture (a share of its height, from its bottom
    // edge) that stays as high above the screen's bottom edge as on the reference screen, in
    // pixels of the reference scaled to the screen's width (as a band anchored to the bottom
    // edge is). What is below that row keeps its height; the height left over goes above the
    // picture, and a kept share of the width may zoom the picture until its top edge reaches the
    // screen's. Negative: the picture stays centred, as does its lost or gained height.
    float pinnedRow = -1.f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    Color backgroundColor = Color::rgb(0x7EC8F0);

    // The camera the game sees through: the first live camera (in hierarchy order) on an object
    // tagged "MainCamera", else the first live camera; null when there is none. Looks only at
    // the engine's live cameras, allocates nothing.
    static Camera* main(EngineContext& engine);

    glm::vec2 pixelSize() const;
    float aspect() const;
    // tan of half the vertical field on a screen of this aspect (minAspect applied).
    float tanHalfVertical(float aspect) const;
    // tan of the angle from the view axis up to the screen's centre row on a screen of this
    // aspect: 0 unless pinnedRow moves the picture off the centre.
    float tanCentreVertical(float aspect) const;
    // Screen pixels per pixel of a reference screen (refW x refH, the aspect minAspect is set
    // for), at the view's centre: a point of the reference screen lands at
    // centre + (point - reference centre) * scale, so it shows the same spot of the world.
    float referenceScale(float refW, float refH) const;
    // Where a point of the reference screen (pixels, origin bottom left) shows on this screen:
    // the same spot of the world, at every screen size, keepWidth and pinnedRow.
    glm::vec2 referenceToScreen(glm::vec2 point, float refW, float refH) const;

    glm::vec3 worldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 screenToWorldPoint(const glm::vec3& screen) const;
    // From the camera's position through the screen point.
    Ray screenPointToRay(glm::vec2 screen) const;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

private:
    struct Window {
        float height = 1.f; // the screen's height in heights of the reference picture
        float bottom = 0.f; // the screen's bottom edge, in heights of the picture above its bottom
    };
    bool narrow(float aspect) const { return minAspect > 0.f && aspect > 0.f && aspect < minAspect; }
    float row() const;
    float widened(float aspect) const;
    Window window(float aspect) const;
};

// Through the main camera; without a camera a point maps to itself.
glm::vec3 mainWorldToScreenPoint(EngineContext& engine, const glm::vec3& world);
glm::vec3 mainScreenToWorldPoint(EngineContext& engine, const glm::vec3& screen);

} // namespace sb
