#include "platform/particles/ParticleWorld.h"

#include "platform/context/EngineContext.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sb {

ParticleWorld& ParticleWorld::of(EngineContext& engine) {
    if (auto* w = engine.system<ParticleWorld>()) return *w;
    return engine.addSystem(std::make_unique<ParticleWorld>(engine));
}

// Adding an emitter twice has no effect, so it can't be stepped twice in a frame.
void ParticleWorld::add(ParticleEmitter& e) {
    if (std::find(emitters_.begin(), emitters_.end(), &e) == emitters_.end()) emitters_.push_back(&e);
}

void ParticleWorld::remove(ParticleEmitter& e) {
    auto it = std::find(emitters_.begin(), emitters_.end(), &e);
    if (it == emitters_.end()) return;
    // Erasing here would shift later emitters under the running loops, and one would be skipped.
    if (stepping_) {
        *it = nullptr; // compacted when the step is over
        removed_ = true;
    } else {
        emitters_.erase(it);
    }
}

int ParticleWorld::shapeOf(const Collider* c) {
    if (!c || !c->isActiveAndEnabled()) return -1;
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        if (shapes_[i].collider == c) return static_cast<int>(i);
    }
    const OrientedBox box = c->worldBox();
    for (const ParticleShape& last : lastShapes_) {
        if (last.collider == c && std::memcmp(&last.box, &box, sizeof box) == 0) {
            shapes_.push_back(last);
            return static_cast<int>(shapes_.size() - 1);
        }
    }
    ParticleShape s;
    s.collider = c;
    s.box = box;
    const Bounds b = box.bounds();
    s.boundsMin = b.min();
    s.boundsMax = b.max();
    s.valid = box.invertible();
    if (s.valid) {
        const glm::mat3 inv = box.inverseAxes();
        const glm::vec3 t = -(inv * box.center);
        for (int r = 0; r < 3; ++r) {
            s.m[r * 3 + 0] = inv[0][r];
            s.m[r * 3 + 1] = inv[1][r];
            s.m[r * 3 + 2] = inv[2][r];
            s.t[r] = t[r];
            s.rowLen[r] = glm::length(glm::vec3(inv[0][r], inv[1][r], inv[2][r]));
            s.invRowLen[r] = 1.f / s.rowLen[r];
            for (int k = 0; k < 3; ++k)
                s.normal[r * 3 + k] = s.m[r * 3 + k] * s.invRowLen[r];
        }
    }
    shapes_.push_back(s);
    return static_cast<int>(shapes_.size() - 1);
}

void ParticleWorld::particleStep(float dt) {
    // A paused game (time scale 0) freezes particles and their reports.
    if (!(dt > 0.f)) return;
    stepping_ = true;
    lastShapes_.swap(shapes_);
    shapes_.clear();
    PhysicsWorld* physics = engine_->system<PhysicsWorld>();
    // A frame's shapes are at most the world's colliders and the emitters' trigger slots. Room
    // for twice that (and never less than 64) lets a new tear's emitter and its colliders join
    // without the cache growing in the frame it opens.
    std::size_t shapesNeeded = physics ? physics->colliders().size() : 0;
    for (const ParticleEmitter* e : emitters_)
        if (e)
            shapesNeeded += static_cast<std::size_t>(
                std::min(e->trigger.colliderCount(), ParticleTriggerModule::kMaxSlots));
    if (shapes_.capacity() < shapesNeeded || lastShapes_.capacity() < shapesNeeded) {
        const std::size_t room = std::max<std::size_t>(64, 2 * shapesNeeded);
        shapes_.reserve(room);
        lastShapes_.reserve(room);
    }
    Random& rnd = engine_->random();

    const std::size_t count = emitters_.size();
    for (std::size_t k = 0; k < count; ++k) {
        ParticleEmitter* e = emitters_[k];
        if (!e) continue;

        // Emission for this frame; a one-shot emitter emits only up to the end of its duration.
        std::size_t toEmit = 0;
        if (e->emitting_) {
            float span = dt;
            e->time_ += dt;
            if (!e->looping && e->time_ >= e->duration) {
                span = std::max(0.f, dt - (e->time_ - e->duration));
                e->emitting_ = false;
            }
            e->carry_ += std::max(0.f, e->rateOverTime) * span;
            const float whole = std::floor(e->carry_);
            e->carry_ -= whole;
            toEmit =
                static_cast<std::size_t>(whole) + static_cast<std::size_t>(std::max(0, e->pendingBurst_));
            e->pendingBurst_ = 0;
        }
        const std::size_t max = static_cast<std::size_t>(std::max(0, e->maxParticles));
        const std::size_t room = max > e->count_ ? max - e->count_ : 0;

        e->hits_.clear();
        e->entering_.clear();
        e->collisionShapes_.clear();
        e->triggerShapes_.clear();
        if (e->collision.enabled) {
            if (e->collision.world) {
                if (physics) {
                    for (Collider* c : physics->colliders()) {
                        if (!c->isTrigger) e->collisionShapes_.push_back(shapeOf(c));
                    }
                }
            } else {
                for (const auto& ref : e->collision.colliders)
                    e->collisionShapes_.push_back(shapeOf(ref.get()));
            }
        }
        if (e->trigger.enabled) {
            const int slots = std::min(e->trigger.colliderCount(), ParticleTriggerModule::kMaxSlots);
            for (int s = 0; s < slots; ++s)
                e->triggerShapes_.push_back(shapeOf(e->trigger.colliders[static_cast<std::size_t>(s)].get()));
        }
        const bool tested = !e->collisionShapes_.empty() || !e->triggerShapes_.empty();
        const std::size_t old = e->count_;
        // With colliders to test, each block's path box is taken while its particles are hot.
        e->integrate(dt, gravity * e->gravityModifier, tested);
        e->spawn(std::min(toEmit, room), dt, e->transform().position(),
                 e->transform().rotation() * e->direction, rnd);
        if (e->count_ == 0 || !tested) continue;
        if (e->count_ > old) e->computeBlocks(dt, old / ParticleEmitter::kBlock);
        if (!e->collisionShapes_.empty()) {
            std::fill_n(e->at(e->hitFlag_), e->count_, std::uint8_t{0});
            for (int s : e->collisionShapes_) {
                if (s >= 0) e->collide(shapes_[static_cast<std::size_t>(s)], dt);
            }
        }
        if (e->trigger.enabled) {
            e->unwatch();
            for (std::size_t s = 0; s < e->triggerShapes_.size(); ++s) {
                if (e->triggerShapes_[s] >= 0)
                    e->watch(shapes_[static_cast<std::size_t>(e->triggerShapes_[s])], static_cast<int>(s));
            }
            e->collectEntering();
        }
    }

    // Reports, after every emitter has moved. Hooks may change particles, stop or disable
    // emitters and destroy objects (which stay allocated until the end of the frame).
    for (std::size_t k = 0; k < count; ++k) {
        if (ParticleEmitter* e = emitters_[k]) report(*e);
    }
    for (std::size_t k = 0; k < emitters_.size(); ++k) {
        if (ParticleEmitter* e = emitters_[k]) e->removeDead();
    }
    stepping_ = false;
    if (removed_) {
        emitters_.erase(std::remove(emitters_.begin(), emitters_.end(), nullptr), emitters_.end());
        removed_ = false;
    }
}

namespace {
// Live components of one object, told in order. The caller keeps the object alive.
template <class F>
void notifyObject(GameObject& go, const char* hook, F&& f) {
    World* world = go.world();
    if (!world) return;
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        Component& c = go.component(i);
        if (c.isActiveAndEnabled()) world->guard(c, hook, [&] { f(c); });
    }
}
bool hearsHits(const GameObject& go) {
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        const Component& c = go.component(i);
        if (c.isActiveAndEnabled() && c.hearsParticleCollisions()) return true;
    }
    return false;
}
// The same for a hit, leaving out the components whose hook is the base's empty one.
void notifyHit(GameObject& go, GameObject& other) {
    World* world = go.world();
    if (!world) return;
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        Component& c = go.component(i);
        if (c.isActiveAndEnabled() && c.hearsParticleCollisions())
            world->guard(c, "onParticleCollision", [&] { c.onParticleCollision(other); });
    }
}
} // namespace

void ParticleWorld::report(ParticleEmitter& e) {
    GameObject& self = e.gameObject();
    // Objects stay allocated until the end of the frame, unless a hook loads a scene at once;
    // hold them for the report. Hits of one emitter mostly share a few objects, so the hold is
    // renewed only when the hit object changes.
    const auto keepSelf = self.shared_from_this();
    std::shared_ptr<GameObject> keepOther;
    if (e.collision.sendCollisionMessages) {
        // An object whose hits tell no one (neither it nor the emitter's object has a live
        // component that hears them); that holds until a hook runs.
        const GameObject* quiet = nullptr;
        for (std::size_t k = 0; k < e.hits_.size(); ++k) {
            GameObject& other = e.hits_[k].collider->gameObject();
            if (&other == quiet) continue;
            if (!hearsHits(self) && !hearsHits(other)) {
                quiet = &other;
                continue;
            }
            quiet = nullptr;
            e.current_ = &e.hits_[k];
            if (keepOther.get() != &other) keepOther = other.shared_from_this();
            notifyHit(self, other);
            e.current_ = &e.hits_[k];
            notifyHit(other, self);
        }
        e.current_ = nullptr;
    }
    if (!e.entering_.empty())
        notifyObject(self, "onParticleTrigger", [](Component& c) { c.onParticleTrigger(); });
}

} // namespace sb
