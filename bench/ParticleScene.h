#pragma once

// The busy particle stage of the particle benchmarks: 20 sand streams, 10 trigger volumes
// (buckets, ground, pipes, portals, a pile) on every stream's trigger slots and 3 turned boards in
// the collision module, in a steady state where as many particles are born as die each step.
// Shared by bench_particles (Google Benchmark) and particle_step (plain timing, also built as
// WebAssembly).

#include "platform/engine/Engine.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/particles/ParticleWorld.h"
#include "platform/physics/BoxCollider.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace sb::bench {

constexpr int kEmitters = 20;
constexpr float kDt = 1.f / 60.f;
constexpr float kLifetime = 1.2f;
constexpr float kSpeed = 2.f;
constexpr float kSpread = 10.f;
constexpr float kBounce = 0.3f, kDampen = 0.2f, kRadius = 0.02f;

struct BoxDef {
    glm::vec3 pos, size, euler;
    bool trigger;
};
inline const BoxDef kBoxes[] = {
    // Collision boards.
    {{-5, 1.5f, 0}, {6, 0.2f, 3}, {0, 10, 20}, false},
    {{4, 2, 0}, {5, 0.2f, 3}, {0, -10, -25}, false},
    {{0, 0, 0}, {4, 0.2f, 3}, {5, 10, 45}, false},
    // Trigger volumes: ground, four buckets, two pipes, two portals, a pile.
    {{0, -2.5f, 0}, {30, 0.5f, 4}, {0, 0, 0}, true},
    {{-8, -1.5f, 0}, {1.5f, 1, 1.5f}, {0, 0, 0}, true},
    {{-3, -1.5f, 0}, {1.5f, 1, 1.5f}, {0, 0, 0}, true},
    {{2, -1.5f, 0}, {1.5f, 1, 1.5f}, {0, 0, 0}, true},
    {{7, -1.5f, 0}, {1.5f, 1, 1.5f}, {0, 0, 0}, true},
    {{-6, -0.5f, 0}, {0.5f, 2, 0.5f}, {0, 0, 30}, true},
    {{6, -0.5f, 0}, {0.5f, 2, 0.5f}, {0, 0, -30}, true},
    {{-1, 3, 0}, {0.8f, 0.8f, 0.8f}, {0, 0, 15}, true},
    {{9, 1, 0}, {0.8f, 0.8f, 0.8f}, {0, 0, 0}, true},
    {{0, -2, 0}, {3, 0.8f, 2}, {0, 20, 0}, true},
};
constexpr std::uint32_t kBucketSlots = 0b11110; // trigger slots 1..4 end their particles

inline glm::vec3 emitterPos(int k) {
    return {-9.5f + static_cast<float>(k), 4.f, 0.f};
}
inline glm::vec3 emitterDir(int k) {
    return k % 2 ? glm::vec3(1, 0, 0) : glm::vec3(-1, 0, 0);
}

// What a sand stream does with particles entering its triggers: buckets end them.
class Consumer : public Component {
public:
    std::vector<Particle> buf;
    void onParticleTrigger() override {
        auto& e = *gameObject().getComponent<ParticleEmitter>();
        e.getEnteringParticles(buf);
        for (std::size_t k = 0; k < buf.size(); ++k) {
            if (e.enteringSlots(k) & kBucketSlots) buf[k].remainingLifetime = -1.f;
        }
        e.setEnteringParticles(buf);
    }
};

struct EngineStage {
    Engine engine{Engine::Options{}};
    std::vector<ParticleEmitter*> emitters;

    explicit EngineStage(int perEmitter) {
        World& w = engine.world();
        std::vector<BoxCollider*> solid, triggers;
        for (const BoxDef& d : kBoxes) {
            GameObject& go = w.createObject("Box");
            go.transform().setPosition(d.pos);
            go.transform().setLocalEulerAngles(d.euler);
            auto& c = go.addComponent<BoxCollider>();
            c.size = d.size;
            c.isTrigger = d.trigger;
            (d.trigger ? triggers : solid).push_back(&c);
        }
        for (int k = 0; k < kEmitters; ++k) {
            GameObject& go = w.createObject("Stream");
            go.transform().setPosition(emitterPos(k));
            auto& e = go.addComponent<ParticleEmitter>();
            e.maxParticles = perEmitter;
            e.direction = emitterDir(k);
            e.rateOverTime = static_cast<float>(perEmitter) / kLifetime;
            e.startLifetime = kLifetime;
            e.startSpeed = kSpeed;
            e.spread = kSpread;
            e.gravityModifier = 1.f;
            e.collision.enabled = true;
            e.collision.bounce = kBounce;
            e.collision.dampen = kDampen;
            e.collision.radius = kRadius;
            for (std::size_t i = 0; i < solid.size(); ++i)
                e.collision.setCollider(static_cast<int>(i), solid[i]);
            e.trigger.enabled = true;
            for (std::size_t i = 0; i < triggers.size(); ++i)
                e.trigger.setCollider(static_cast<int>(i), triggers[i]);
            auto& consumer = go.addComponent<Consumer>();
            consumer.buf.reserve(static_cast<std::size_t>(perEmitter));
            e.play();
            emitters.push_back(&e);
        }
        // Fill to the steady state (births match deaths) and warm every buffer.
        for (int i = 0; i < 150; ++i)
            step();
    }
    void step() { ParticleWorld::of(engine).particleStep(kDt); }
    std::size_t live() const {
        std::size_t n = 0;
        for (auto* e : emitters)
            n += e->particleCount();
        return n;
    }
};

} // namespace sb::bench
