#pragma once

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <limits>

namespace sb {

class Collider;

// World-space axis-aligned box.
struct Bounds {
    glm::vec3 center{0.f};
    glm::vec3 extents{0.f}; // half size

    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    glm::vec3 size() const { return extents * 2.f; }
    bool contains(const glm::vec3& p) const;
    bool intersects(const Bounds& o) const;
    // The point of the box nearest to p; p itself when it lies inside.
    glm::vec3 closestPoint(const glm::vec3& p) const;
};

struct RaycastHit {
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    float distance = 0.f;
    const Collider* collider = nullptr;
};

// A box after an affine map: centre plus three half-edge vectors. Rotation and any scale,
// including a non-uniform parent scale that shears a rotated child, keep it a parallelepiped,
// so the tests below stay exact for every transform the scene graph can produce.
struct OrientedBox {
    glm::vec3 center{0.f};
    glm::vec3 axis[3]{glm::vec3(0.5f, 0, 0), glm::vec3(0, 0.5f, 0), glm::vec3(0, 0, 0.5f)};

    // The box [centre - size/2, centre + size/2] of local space mapped by a local-to-world matrix.
    static OrientedBox fromLocal(const glm::mat4& localToWorld, const glm::vec3& centre,
                                 const glm::vec3& size);

    Bounds bounds() const;
    // False when the box is flat (a zero size or scale): such a box has no inside.
    bool invertible() const;
    // Maps world points to box coordinates, where the box is [-1, 1]^3.
    glm::mat3 inverseAxes() const;
};

// Exact separating-axis test for two parallelepipeds (face normals of both and the nine edge
// cross products). Touching boxes overlap.
bool overlaps(const OrientedBox& a, const OrientedBox& b);

// Distance along a normalised direction where the ray enters the box, or nothing when it misses,
// starts inside, or would enter beyond maxDistance.
bool raycastBox(const OrientedBox& box, const glm::vec3& origin, const glm::vec3& unitDir, float maxDistance,
                RaycastHit& hit);

// The point of the box nearest to p (p itself inside).
glm::vec3 closestPointOnBox(const OrientedBox& box, const glm::vec3& p);

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

} // namespace sb
