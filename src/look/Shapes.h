#pragma once

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Geometry.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include <cstdint>
#include <vector>

namespace sb::look {

// The unit box [-0.5, 0.5]^3 mapped onto an oriented box.
inline glm::mat4 boxModel(const OrientedBox& b) {
    glm::mat4 m(1.f);
    m[0] = glm::vec4(b.axis[0] * 2.f, 0.f);
    m[1] = glm::vec4(b.axis[1] * 2.f, 0.f);
    m[2] = glm::vec4(b.axis[2] * 2.f, 0.f);
    m[3] = glm::vec4(b.center, 1.f);
    return m;
}

// A box given in the unit box of `frame`: centre and size in its [-0.5, 0.5] coordinates.
inline glm::mat4 within(const glm::mat4& frame, glm::vec3 centre, glm::vec3 size) {
    return glm::scale(glm::translate(frame, centre), size);
}

// A box in world space facing the camera, turned by `angle` radians about z.
inline glm::mat4 flat(glm::vec3 centre, glm::vec3 size, float angle = 0.f) {
    return glm::scale(glm::rotate(glm::translate(glm::mat4(1.f), centre), angle, {0, 0, 1}), size);
}

// The object's first enabled solid box (the one sand and bodies hit); none when it has none.
inline const BoxCollider* solidBox(const GameObject& go) {
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        const auto* c = dynamic_cast<const BoxCollider*>(&go.component(i));
        if (c && c->enabled() && !c->isTrigger) return c;
    }
    return nullptr;
}

// The object's first box, trigger or not.
inline const BoxCollider* anyBox(const GameObject& go) {
    return go.getComponent<BoxCollider>();
}

// A horizontal ellipse of a surface of revolution (a ring of the bag, a heap, a candy).
struct Ring {
    glm::vec3 c;
    float w, d;
};

// Appends the lit triangles of the surface through the rings (bottom to top), with `segments`
// points per ring; `capBottom` closes the lowest ring.
void appendRings(std::vector<MeshVertex>& out, const Ring* rings, std::size_t count, int segments,
                 bool capBottom);

// A small deterministic hash in [0, 1) (stable speckles and colours from positions).
inline float hash01(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return static_cast<float>(x & 0xFFFFFF) / 16777216.f;
}

} // namespace sb::look
