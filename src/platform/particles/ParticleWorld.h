#pragma once

#include "platform/context/EngineSystem.h"
#include "platform/physics/Geometry.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace sb {

class EngineContext;

class Collider;
class ParticleEmitter;

// A collider as the particle loops test it: a map from world space to box coordinates, where
// the box is [-1, 1]^3, and its world bounds.
struct ParticleShape {
    const Collider* collider = nullptr;
    float m[9]{};      // rows of the world-to-box linear map
    float t[3]{};      // translation of that map
    float rowLen[3]{}; // length of each row: box units per world unit across that pair of faces
    float invRowLen[3]{};
    float normal[9]{}; // outward normal of each +face (rows normalised)
    glm::vec3 boundsMin{0.f}, boundsMax{0.f};
    bool valid = false; // false for a flat box, which nothing can be inside
    OrientedBox box;    // what the rest was worked out from
};

// Steps every enabled emitter once per frame (after the routines): emission, motion, collision,
// trigger watch; then the collision and trigger reports; then removal of dead particles.
class ParticleWorld : public EngineSystem {
public:
    explicit ParticleWorld(EngineContext& engine) : engine_(&engine) {}
    static ParticleWorld& of(EngineContext& engine);

    glm::vec3 gravity{0.f, -9.81f, 0.f};

    void particleStep(float dt) override;
    std::span<ParticleEmitter* const> emitters() const { return emitters_; }

    void add(ParticleEmitter& e);
    void remove(ParticleEmitter& e);

private:
    int shapeOf(const Collider* c);
    void report(ParticleEmitter& e);

    EngineContext* engine_;
    std::vector<ParticleEmitter*> emitters_;
    std::vector<ParticleShape> shapes_;
    // Last frame's shapes: a collider whose box has not changed (bit for bit) takes its shape
    // from there instead of inverting its axes again.
    std::vector<ParticleShape> lastShapes_;
    bool stepping_ = false;
    bool removed_ = false;
};

} // namespace sb
