#pragma once

#include "platform/particles/Particle.h"
#include "platform/particles/ParticleModules.h"
#include "platform/scene/Component.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sb {

class ParticleWorld;
class Random;
struct ParticleShape;

// Read-only view of the live particles, one array per attribute (for the renderer and tests);
// valid until the particles next change.
struct ParticleView {
    std::size_t count = 0;
    const float *px = nullptr, *py = nullptr, *pz = nullptr;
    const float *vx = nullptr, *vy = nullptr, *vz = nullptr;
    const float* remainingLifetime = nullptr;
    const float* startLifetime = nullptr;
    const float* size = nullptr;
    const std::uint32_t* color = nullptr; // packColor format
};

// The live particles' arrays, writable, for a pass that changes particles in place; valid until
// the particles next change.
struct ParticleArrays {
    std::size_t count = 0;
    float *px = nullptr, *py = nullptr, *pz = nullptr;
    float *vx = nullptr, *vy = nullptr, *vz = nullptr;
    float* remainingLifetime = nullptr;
    float* startLifetime = nullptr;
};

// A particle emitter in world space. While playing it emits rateOverTime particles per second
// (fractions carry over to the next frame) plus burstCount at the start of each play, at its
// object's position, along its local `direction` within a cone of `spread` degrees, at
// startSpeed. Particles fall with gravity × gravityModifier, age, bounce off the collision
// module's colliders and are watched by the trigger module; the particle world steps them once
// per frame after the routines.
class ParticleEmitter : public Component {
public:
    static constexpr std::size_t kBlock = 64; // particles per culling block

    // Designer settings.
    bool playOnAwake = true;
    bool looping = true;  // false: a one-shot effect that stops emitting after `duration`
    float duration = 5.f; // seconds of emission per play when not looping
    float rateOverTime = 10.f;
    int burstCount = 0;
    float startSpeed = 5.f;
    float startLifetime = 5.f;
    float startSize = 0.1f;
    Color startColor{};
    int maxParticles = 1000;
    float gravityModifier = 0.f;
    glm::vec3 direction{0.f, 0.f, 1.f};
    float spread = 0.f; // half-angle of the emission cone, degrees
    ParticleTriggerModule trigger;
    ParticleCollisionModule collision;

    // Playback. A stopped emitter emits nothing; stop() keeps the live particles, which go on
    // moving and ageing.
    void play();
    void stop();
    void stopAndClear();
    void clear();
    // Emits n particles now (within maxParticles), whether or not the emitter is playing.
    void emit(int n);
    bool isEmitting() const { return emitting_; }
    // Emitting, or particles still alive.
    bool isPlaying() const { return emitting_ || count_ > 0; }
    bool isStopped() const { return !isPlaying(); }
    float playTime() const { return time_; }

    // Live particles. getParticles copies up to out.size() of them and returns how many it
    // copied; setParticles replaces the live set by `in` (at most maxParticles).
    std::size_t particleCount() const { return count_; }
    std::size_t getParticles(std::span<Particle> out) const;
    void setParticles(std::span<const Particle> in);
    Particle particle(std::size_t i) const;
    ParticleView view() const;
    // The live particles to change in place: what getParticles, a change and setParticles of
    // the same particles do, without the two copies. keepFirst(n) then keeps the first n (at
    // most maxParticles), as setParticles of the first n would.
    ParticleArrays liveArrays();
    void keepFirst(std::size_t n);

    // The particles that entered a trigger slot in the frame just simulated; valid from the
    // trigger report until the next particle step. setEnteringParticles writes them back in the
    // same order.
    std::size_t enteringCount() const { return entering_.size(); }
    std::size_t getEnteringParticles(std::vector<Particle>& out) const;
    std::size_t getEnteringParticles(std::span<Particle> out) const;
    void setEnteringParticles(std::span<const Particle> in);
    // Slot mask of the trigger colliders each entering particle is in now.
    std::uint32_t enteringSlots(std::size_t k) const;

    // Collision hits of the frame just simulated, and the one being reported during an
    // onParticleCollision hook (null outside it).
    std::span<const ParticleCollisionEvent> collisionEvents() const { return hits_; }
    const ParticleCollisionEvent* currentCollision() const { return current_; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class ParticleWorld;

    void ensureCapacity(std::size_t n);
    void spawn(std::size_t n, float dt, const glm::vec3& origin, const glm::vec3& dir, Random& rnd);
    void integrate(float dt, const glm::vec3& gravity, bool withBlocks);
    void computeBlocks(float dt, std::size_t firstBlock);
    void collide(const ParticleShape& s, float dt);
    void pushOut(std::size_t i, const ParticleShape& s, const float* lim);
    void applyHit(std::size_t i, const ParticleShape& s, int face, float sign, float back);
    void unwatch();
    void watch(const ParticleShape& s, int slot);
    void collectEntering();
    void removeDead();
    void write(std::size_t i, const Particle& p);
    // Live particles occupy [base_, base_ + count_) of every array.
    template <class T>
    T* at(std::vector<T>& v) {
        return v.data() + base_;
    }
    template <class T>
    const T* at(const std::vector<T>& v) const {
        return v.data() + base_;
    }
    void moveParticles(std::size_t from, std::size_t to, std::size_t n);

    // Particle attributes, sized to the capacity. Particles that die at the front (the oldest)
    // just move base_ on; the live ones slide back to 0 only when the end is reached.
    std::vector<float> px_, py_, pz_, vx_, vy_, vz_, life_, startLife_, size_;
    std::vector<std::uint32_t> color_;
    std::vector<std::uint32_t> inside_, insideNow_; // trigger slots per particle: last frame, this frame
    std::vector<std::uint8_t> hitFlag_;             // collided this frame
    std::vector<float> blockBox_;                   // per block of kBlock: min xyz, max xyz
    std::vector<std::uint8_t> watched_;             // per block: a trigger slot's box met it this frame
    std::size_t base_ = 0;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;

    bool emitting_ = false;
    float time_ = 0.f;
    float carry_ = 0.f;
    int pendingBurst_ = 0;

    std::vector<std::uint32_t> entering_;
    std::vector<ParticleCollisionEvent> hits_;
    const ParticleCollisionEvent* current_ = nullptr;
    // Shapes of this frame's trigger slots and collision colliders (indices into the world's cache).
    std::vector<int> triggerShapes_, collisionShapes_;
};

} // namespace sb
