#include "platform/content/Registration.h"
#include "platform/engine/Engine.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/particles/ParticleTypes.h"
#include "platform/particles/ParticleWorld.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsTypes.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace sb;

namespace {

using Journal = std::vector<std::string>;
Journal& journal() {
    return Engine::current().classState<Journal>();
}

// Records particle notifications on its object; optional actions run inside them.
class Listener : public Component {
public:
    std::function<void(ParticleEmitter&)> onTrigger;
    std::function<void(GameObject&)> onHit;
    void onParticleTrigger() override {
        journal().push_back(gameObject().name() + ":trigger");
        if (onTrigger) onTrigger(*gameObject().getComponent<ParticleEmitter>());
    }
    void onParticleCollision(GameObject& other) override {
        journal().push_back(gameObject().name() + ":hit:" + other.name());
        if (onHit) onHit(other);
    }
};

struct Rig {
    Engine engine;
    explicit Rig(std::uint64_t seed = 1) : engine(options(seed)) {}
    static Engine::Options options(std::uint64_t seed) {
        Engine::Options o;
        o.seed = seed;
        return o;
    }
    // A stopped emitter at a position, shooting along +x without spread or gravity.
    ParticleEmitter& emitter(const glm::vec3& pos, float speed = 6.f) {
        GameObject& go = engine.world().createObject("Emitter");
        go.transform().setPosition(pos);
        auto& e = go.addComponent<ParticleEmitter>();
        e.stopAndClear();
        e.direction = {1, 0, 0};
        e.startSpeed = speed;
        e.startLifetime = 100.f;
        return e;
    }
    BoxCollider& box(const char* name, const glm::vec3& pos, const glm::vec3& size,
                     const glm::vec3& euler = {}) {
        GameObject& go = engine.world().createObject(name);
        go.transform().setPosition(pos);
        go.transform().setLocalEulerAngles(euler);
        auto& c = go.addComponent<BoxCollider>();
        c.size = size;
        return c;
    }
    void frames(int n) { engine.runFrames(n); }
};

constexpr float kDt = Engine::kHeadlessStep;

TEST(Particles, EmissionCarriesFractionsAndEachParticleIsNewForOneFrame) {
    Rig rig;
    ParticleEmitter& e = rig.emitter({0, 0, 0});
    e.rateOverTime = 150.f; // 2.5 per frame
    e.play();
    // What a stream does: count particles younger than the frame step, in its frame hook.
    struct Counter : Component {
        int seen = 0;
        void onFrame() override {
            const auto& em = *gameObject().getComponent<ParticleEmitter>();
            const float dt = gameObject().world()->engine().time().deltaTime;
            for (std::size_t i = 0; i < em.particleCount(); ++i)
                seen += em.particle(i).age() < dt ? 1 : 0;
        }
    };
    auto& counter = e.gameObject().addComponent<Counter>();
    rig.frames(1);
    EXPECT_EQ(e.particleCount(), 2u);
    rig.frames(1);
    EXPECT_EQ(e.particleCount(), 5u);
    rig.frames(58);
    EXPECT_EQ(e.particleCount(), 150u);
    rig.frames(1);
    EXPECT_EQ(counter.seen, 150) << "every emitted particle counts as new exactly once";

    // The maximum caps emission; the excess is dropped, not queued.
    e.maxParticles = 160;
    rig.frames(30);
    EXPECT_EQ(e.particleCount(), 160u);
    e.maxParticles = 200;
    rig.frames(1);
    EXPECT_EQ(e.particleCount(), 163u) << "the carried fraction kept counting: 0.5 + 2.5";
}

// Ageing must not come out a hair short of the step: a particle counted as new in the frame
// after its emission (age 0 < dt) must not be counted again in the next (age >= dt), for every
// lifetime and step, or a stream spends two sand units per grain.
TEST(Particles, AParticleIsYoungerThanTheStepInOneFrameOnly) {
    struct Counter : Component {
        int seen = 0;
        void onFrame() override {
            const auto& em = *gameObject().getComponent<ParticleEmitter>();
            const float dt = gameObject().world()->engine().time().deltaTime;
            for (std::size_t i = 0; i < em.particleCount(); ++i)
                seen += em.particle(i).age() < dt ? 1 : 0;
        }
    };
    for (const float lifetime : {0.5f, 1.f, 1.5f, 2.f, 3.f, 5.f, 7.f, 10.f}) {
        for (const float dt : {kDt, 1.f / 30.f, 0.02f, 0.013f}) {
            Rig rig;
            ParticleEmitter& e = rig.emitter({0, 0, 0});
            e.rateOverTime = 1.f / dt; // one per frame
            e.startLifetime = lifetime;
            e.maxParticles = 10000;
            e.play();
            auto& counter = e.gameObject().addComponent<Counter>();
            for (int f = 0; f < 12; ++f)
                rig.engine.frame(dt);
            e.stop();
            rig.engine.frame(dt); // the last emitted are counted in this frame's hooks
            EXPECT_EQ(static_cast<std::size_t>(counter.seen), e.particleCount())
                << "lifetime " << lifetime << ", step " << dt;
        }
    }
}

TEST(Particles, MotionGravityAndLifetime) {
    Rig rig;
    ParticleEmitter& e = rig.emitter({1, 2, 3}, 2.f);
    e.gravityModifier = 1.f;
    e.startLifetime = 0.04f;
    e.emit(1);
    ASSERT_EQ(e.particleCount(), 1u);
    EXPECT_EQ(e.particle(0).position, glm::vec3(1, 2, 3));
    rig.frames(1);
    const Particle p = e.particle(0);
    const float vy = -9.81f * kDt;
    EXPECT_NEAR(p.velocity.x, 2.f, 1e-6f);
    EXPECT_NEAR(p.velocity.y, vy, 1e-6f);
    EXPECT_NEAR(p.position.x, 1.f + 2.f * kDt, 1e-6f);
    EXPECT_NEAR(p.position.y, 2.f + vy * kDt, 1e-6f);
    EXPECT_NEAR(p.remainingLifetime, 0.04f - kDt, 1e-6f);
    rig.frames(1);
    EXPECT_EQ(e.particleCount(), 1u);
    rig.frames(1);
    EXPECT_EQ(e.particleCount(), 0u) << "removed in the frame its lifetime ran out";
    // A paused game freezes everything.
    e.emit(1);
    rig.engine.time().timeScale = 0.f;
    rig.frames(5);
    EXPECT_EQ(e.particle(0).position, glm::vec3(1, 2, 3));
}

TEST(Particles, StopKeepsLiveParticlesAndOneShotsStopByThemselves) {
    Rig rig;
    ParticleEmitter& loop = rig.emitter({0, 0, 0});
    loop.rateOverTime = 60.f;
    loop.play();
    rig.frames(10);
    loop.stop();
    EXPECT_FALSE(loop.isEmitting());
    EXPECT_TRUE(loop.isPlaying());
    rig.frames(5);
    EXPECT_EQ(loop.particleCount(), 10u) << "stopping keeps what is alive";
    loop.stopAndClear();
    EXPECT_TRUE(loop.isStopped());

    ParticleEmitter& once = rig.emitter({0, 5, 0});
    once.looping = false;
    once.duration = 0.1f;
    once.rateOverTime = 60.f;
    once.burstCount = 4;
    once.startLifetime = 0.2f;
    once.play();
    rig.frames(7);
    EXPECT_FALSE(once.isEmitting());
    EXPECT_TRUE(once.isPlaying());
    EXPECT_EQ(once.particleCount(), 4u + 6u) << "burst plus 0.1 s at 60 per second";
    rig.frames(12);
    EXPECT_TRUE(once.isStopped());
    EXPECT_EQ(once.particleCount(), 0u);
    // Played again, it runs again.
    once.play();
    rig.frames(1);
    EXPECT_TRUE(once.isPlaying());
}

TEST(Particles, RemovalKeepsTheOrderWhicheverSideMoves) {
    Rig rig;
    ParticleEmitter& e = rig.emitter({-1, 0, 0}, 0.f);
    std::vector<Particle> ps(10);
    for (int i = 0; i < 10; ++i) {
        ps[static_cast<std::size_t>(i)].position.x = static_cast<float>(i);
        ps[static_cast<std::size_t>(i)].remainingLifetime = 100.f;
    }
    auto xs = [&] {
        std::vector<float> out;
        for (std::size_t i = 0; i < e.particleCount(); ++i)
            out.push_back(e.particle(i).position.x);
        return out;
    };
    ps[8].remainingLifetime = -1.f; // near the end: the tail moves down
    e.setParticles(ps);
    rig.frames(1);
    EXPECT_EQ(xs(), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
    const std::size_t n = e.getParticles(ps);
    ps[0].remainingLifetime = ps[2].remainingLifetime = -1.f; // near the front: the head moves up
    e.setParticles(std::span<const Particle>(ps.data(), n));
    rig.frames(1);
    EXPECT_EQ(xs(), (std::vector<float>{1, 3, 4, 5, 6, 7, 9}));
    e.emit(2);
    EXPECT_EQ(xs(), (std::vector<float>{1, 3, 4, 5, 6, 7, 9, -1, -1}));

    // A long stream at its maximum: the oldest die first, the newest are last, count capped.
    ParticleEmitter& s = rig.emitter({0, 0, 0});
    s.maxParticles = 20;
    s.rateOverTime = 600.f;
    s.startLifetime = 0.1f;
    s.play();
    for (int f = 0; f < 300; ++f) {
        rig.frames(1);
        ASSERT_LE(s.particleCount(), 20u);
        for (std::size_t i = 1; i < s.particleCount(); ++i)
            ASSERT_GE(s.particle(i - 1).age(), s.particle(i).age()) << "frame " << f;
    }
    EXPECT_EQ(s.particleCount(), 20u);
}

TEST(Particles, BounceOffARotatedBoxIsReportedOnceToBothSides) {
    Rig rig;
    BoxCollider& board = rig.box("Board", {0, 0, 0}, {4, 0.2f, 4}, {0, 0, 30});
    board.gameObject().addComponent<Listener>();
    ParticleEmitter& e = rig.emitter({0, 0.25f, 0}, 0.f);
    e.gameObject().addComponent<Listener>();
    e.collision.enabled = true;
    e.collision.bounce = 0.5f;
    e.collision.dampen = 0.2f;
    e.collision.setCollider(0, &board);
    e.emit(1);
    e.setParticles(std::vector<Particle>{[] {
        Particle p = Particle{};
        p.position = {0, 0.15f, 0};
        p.velocity = {0, -5, 0};
        p.remainingLifetime = p.startLifetime = 10.f;
        return p;
    }()});
    rig.frames(1);
    const Journal once = {"Emitter:hit:Board", "Board:hit:Emitter"};
    EXPECT_EQ(journal(), once);
    ASSERT_EQ(e.collisionEvents().size(), 1u);
    const ParticleCollisionEvent& hit = e.collisionEvents()[0];
    const glm::vec3 n(-0.5f, std::sqrt(3.f) / 2.f, 0.f); // the board's up axis
    EXPECT_NEAR(glm::length(hit.normal - n), 0.f, 1e-5f);
    const glm::vec3 v(0, -5, 0);
    const glm::vec3 vn = n * glm::dot(v, n);
    const glm::vec3 expected = (v - vn - vn * 0.5f) * 0.8f;
    EXPECT_NEAR(glm::length(e.particle(0).velocity - expected), 0.f, 1e-4f);
    // On the surface: 0.1 above the centre plane along the normal.
    EXPECT_NEAR(glm::dot(e.particle(0).position, n), 0.1f, 1e-3f);
    journal().clear();
    rig.frames(3);
    EXPECT_TRUE(journal().empty()) << "moving away, no further hits";
}

TEST(Particles, FastParticlesDoNotPassThroughThinColliders) {
    Rig rig;
    BoxCollider& thin = rig.box("Thin", {0, 0, 0}, {2, 0.02f, 2});
    ParticleEmitter& e = rig.emitter({0, 0.5f, 0}, 100.f); // 1.7 units per frame
    e.direction = {0, -1, 0};
    e.collision.enabled = true;
    e.collision.bounce = 0.f;
    e.collision.dampen = 0.f;
    e.collision.setCollider(0, &thin);
    e.emit(1);
    rig.frames(1);
    ASSERT_EQ(e.collisionEvents().size(), 1u);
    EXPECT_GT(e.particle(0).position.y, 0.f);
    EXPECT_NEAR(e.particle(0).velocity.y, 0.f, 1e-4f);
}

TEST(Particles, ParticlesBornInsideAColliderLeaveThroughTheNearestFace) {
    Rig rig;
    BoxCollider& block = rig.box("Block", {0, 0, 0}, {2, 2, 2});
    ParticleEmitter& e = rig.emitter({0.2f, 0.9f, 0.1f}, 0.f);
    e.collision.enabled = true;
    e.collision.setCollider(0, &block);
    e.emit(1);
    rig.frames(1);
    ASSERT_EQ(e.collisionEvents().size(), 1u);
    EXPECT_NEAR(e.collisionEvents()[0].normal.y, 1.f, 1e-6f);
    EXPECT_NEAR(e.particle(0).position.y, 1.f, 1e-3f);
    EXPECT_GT(e.particle(0).position.y, 1.f);
    EXPECT_NEAR(e.particle(0).position.x, 0.2f, 1e-6f);
}

TEST(Particles, WorldCollisionUsesEverySolidCollider) {
    Rig rig;
    rig.box("Floor", {2, -0.5f, 0}, {1, 1, 1});
    BoxCollider& sensor = rig.box("Sensor", {1, -0.5f, 0}, {1, 1, 1});
    sensor.isTrigger = true;
    ParticleEmitter& e = rig.emitter({0, 0.05f, 0}, 0.f);
    e.collision.enabled = true;
    e.collision.world = true;
    e.gameObject().addComponent<Listener>();
    e.emit(1);
    e.setParticles(std::vector<Particle>{[] {
        Particle p;
        p.position = {2, 0.05f, 0};
        p.velocity = {0, -6, 0};
        p.remainingLifetime = p.startLifetime = 10.f;
        return p;
    }()});
    rig.frames(1);
    EXPECT_EQ(journal(), Journal{"Emitter:hit:Floor"});
}

TEST(Particles, TriggerEntriesAreReportedOnceAndEditsStick) {
    Rig rig;
    BoxCollider& a = rig.box("A", {1, 0, 0}, {0.5f, 1, 1});
    BoxCollider& b = rig.box("B", {3, 0, 0}, {0.5f, 1, 1});
    ParticleEmitter& e = rig.emitter({0, 0, 0}); // 0.1 per frame along +x
    e.trigger.enabled = true;
    e.trigger.setCollider(0, &a);
    e.trigger.setCollider(1, &b);
    auto& listener = e.gameObject().addComponent<Listener>();
    std::vector<std::uint32_t> slots;
    std::vector<Particle> entering;
    listener.onTrigger = [&](ParticleEmitter& em) {
        em.getEnteringParticles(entering);
        for (std::size_t k = 0; k < entering.size(); ++k)
            slots.push_back(em.enteringSlots(k));
        // Particles entering B end here.
        for (std::size_t k = 0; k < entering.size(); ++k) {
            if (em.enteringSlots(k) & 2u) entering[k].remainingLifetime = -1.f;
        }
        em.setEnteringParticles(entering);
    };
    // Rewriting every particle each frame (read, change, write) must not re-trigger them.
    struct Rewriter : Component {
        std::vector<Particle> buf = std::vector<Particle>(100);
        void onFrame() override {
            auto& em = *gameObject().getComponent<ParticleEmitter>();
            const std::size_t n = em.getParticles(buf);
            em.setParticles(std::span<const Particle>(buf.data(), n));
        }
    };
    e.gameObject().addComponent<Rewriter>();
    e.emit(1);
    rig.frames(40); // 4 units: through A, into B
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{1u, 2u}));
    EXPECT_EQ(e.particleCount(), 0u) << "the particle killed on entering B is gone";
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "Emitter:trigger"), 2);
}

TEST(Particles, SpreadIsRandomButRepeatsWithTheSeed) {
    auto run = [](std::uint64_t seed) {
        Rig rig(seed);
        ParticleEmitter& e = rig.emitter({0, 0, 0});
        e.spread = 20.f;
        e.rateOverTime = 120.f;
        e.play();
        rig.frames(20);
        std::vector<float> out;
        const ParticleView v = e.view();
        for (std::size_t i = 0; i < v.count; ++i) {
            out.push_back(v.px[i]);
            out.push_back(v.py[i]);
            out.push_back(v.pz[i]);
            // Within the cone about +x.
            const glm::vec3 d = glm::normalize(glm::vec3(v.vx[i], v.vy[i], v.vz[i]));
            EXPECT_GE(d.x, std::cos(glm::radians(20.f)) - 1e-5f);
        }
        return out;
    };
    const auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a.size(), 120u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(Particles, ReportHooksMayDestroyAndDisable) {
    Rig rig;
    BoxCollider& wall = rig.box("Wall", {1, 0, 0}, {0.2f, 4, 4});
    ParticleEmitter& e = rig.emitter({0, 0, 0});
    e.rateOverTime = 600.f;
    e.spread = 10.f;
    e.collision.enabled = true;
    e.collision.setCollider(0, &wall);
    e.play();
    auto& listener = e.gameObject().addComponent<Listener>();
    int hits = 0;
    listener.onHit = [&](GameObject& other) {
        ++hits;
        rig.engine.world().destroy(other);
        e.setEnabled(false);
    };
    rig.frames(30);
    EXPECT_GT(hits, 0);
    EXPECT_EQ(rig.engine.world().find("Wall"), nullptr);
    EXPECT_FALSE(e.isActiveAndEnabled());
    const std::size_t frozen = e.particleCount();
    rig.frames(3);
    EXPECT_EQ(e.particleCount(), frozen) << "a disabled emitter is not stepped";
}

TEST(Particles, TemplateFieldsAndSlotReferencesFollowTheInstance) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("sb-particles-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "templates");
    std::ofstream(dir / "templates" / "stream.json") << R"({
      "name": "Stream",
      "components": [{"type": "ParticleEmitter", "rateOverTime": 30, "maxParticles": 50, "startColor": "#ff0000",
                      "playOnAwake": false, "direction": [0, -1, 0], "spread": 5,
                      "trigger": {"enabled": true, "colliders": ["Bucket"]},
                      "collision": {"enabled": true, "bounce": 0.3, "dampen": 0.5, "colliders": ["Bucket"]}}],
      "children": [{"name": "Bucket", "components": [{"type": "BoxCollider", "isTrigger": true,
                                                       "center": [0, 1, 0], "size": [2, 1, 2]}]}]
    })";
    Engine::Options o;
    o.contentDir = dir;
    Engine engine(o);
    registerPhysicsTypes(engine.registry());
    registerParticleTypes(engine.registry());
    auto prefab = engine.resources().loadTemplate("stream");
    ASSERT_TRUE(prefab);
    GameObject& a = engine.world().instantiate(*prefab, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    GameObject& b = engine.world().instantiate(*prefab, {5, 0, 0}, glm::quat(1, 0, 0, 0));
    auto* e = b.getComponent<ParticleEmitter>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->maxParticles, 50);
    EXPECT_EQ(packColor(e->startColor), packColor(Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(e->collision.bounce, 0.3f);
    EXPECT_TRUE(e->isStopped());
    ASSERT_EQ(e->trigger.colliderCount(), 1);
    EXPECT_EQ(e->trigger.collider(0), b.transform().find("Bucket")->gameObject().getComponent<BoxCollider>());
    EXPECT_NE(e->trigger.collider(0), a.transform().find("Bucket")->gameObject().getComponent<BoxCollider>());
    auto* box = static_cast<BoxCollider*>(e->trigger.collider(0));
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(box->center, glm::vec3(0, 1, 0));
    fs::remove_all(dir);
}

} // namespace
