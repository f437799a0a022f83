#pragma once

#include "platform/util/Color.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace sb {

class Collider;

// One particle as the emitter's read and write calls see it. The emitter itself keeps its
// particles as separate arrays per attribute.
struct Particle {
    glm::vec3 position{0.f};
    glm::vec3 velocity{0.f};
    float remainingLifetime = 0.f; // at or below 0 the particle is removed after this frame's reports
    float startLifetime = 0.f;
    float startSize = 0.f;
    Color startColor{};

    // Zero for a particle emitted in the frame just simulated; grows by each frame's time step.
    float age() const { return startLifetime - remainingLifetime; }
};

// A particle that met a collider of the collision module in the frame just simulated.
struct ParticleCollisionEvent {
    std::uint32_t particle = 0; // index among the live particles at the time of the report
    const Collider* collider = nullptr;
    glm::vec3 point{0.f};    // where it met the collider's surface
    glm::vec3 normal{0.f};   // surface normal, pointing out of the collider
    glm::vec3 velocity{0.f}; // velocity after the bounce
};

// Colours live packed in the emitter (what the renderer uploads); 8 bits per channel.
inline std::uint32_t packColor(const Color& c) {
    auto ch = [](float v) -> std::uint32_t {
        v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
        return static_cast<std::uint32_t>(v * 255.f + 0.5f);
    };
    return ch(c.r) | (ch(c.g) << 8) | (ch(c.b) << 16) | (ch(c.a) << 24);
}
inline Color unpackColor(std::uint32_t p) {
    return {static_cast<float>(p & 0xff) / 255.f, static_cast<float>((p >> 8) & 0xff) / 255.f,
            static_cast<float>((p >> 16) & 0xff) / 255.f, static_cast<float>((p >> 24) & 0xff) / 255.f};
}

} // namespace sb
