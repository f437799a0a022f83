// One particle frame step of a busy stage: 20 sand streams, 10 trigger volumes (buckets, ground,
// pipes, portals, a pile) on every stream's trigger slots and 3 turned boards in the collision
// module, in a steady state where as many particles are born as die each frame. The engine's
// step runs side by side with a straightforward version of the same simulation (one struct per
// particle, one loop per particle over every collider) and a plain read-write pass over the
// particle arrays, the memory floor.
//
// Counters: `ns/particle` and `ns/test` (per particle-collider pair, 13 per particle) are
// per frame step; `allocs` counts heap allocations per step (0 expected). The program ends with
// the engine step's ratio to the straightforward one and to the read-write pass at 50,000; the
// goal of the second is 12.5, about 120 us on a machine where that pass takes 9.7 us.

#include "AllocCounter.h"
#include "ParticleScene.h"
#include "Ratios.h"

#include "platform/context/EngineContext.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/particles/ParticleWorld.h"
#include "platform/physics/BoxCollider.h"
#include "platform/time/Time.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace sb;
using namespace sb::bench;

namespace {

// Time per particle and per particle-collider pair of one step (shown with an "n" for ns).
void setCounters(benchmark::State& state, double particles) {
    using C = benchmark::Counter;
    state.counters["particles"] = particles;
    state.counters["ns/particle"] = C(particles, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["ns/test"] = C(particles * 13, C::kIsIterationInvariantRate | C::kInvert);
}

void BM_EngineParticleStep(benchmark::State& state) {
    EngineStage stage(static_cast<int>(state.range(0)) / kEmitters);
    const long long allocsBefore = benchalloc::count.load();
    std::size_t hits = 0;
    for (auto _ : state) {
        stage.step();
        for (auto* e : stage.emitters)
            hits += e->collisionEvents().size();
    }
    const double allocs = static_cast<double>(benchalloc::count.load() - allocsBefore);
    setCounters(state, static_cast<double>(stage.live()));
    state.counters["hits"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
    state.counters["allocs"] = benchmark::Counter(allocs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EngineParticleStep)->Arg(6250)->Arg(50000)->Arg(62500)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// The straightforward version: one struct per particle, for each particle a loop over every
// collider with a matrix transform and an early-out inside test.

struct NaiveParticle {
    glm::vec3 position, velocity;
    float life, startLife, size;
    std::uint32_t color, inside;
};
struct NaiveBox {
    glm::mat4 worldToLocal, localToWorld;
    glm::vec3 half;
    bool trigger;
};
struct NaiveEmitter {
    glm::vec3 origin, dir;
    std::vector<NaiveParticle> particles;
    float carry = 0.f;
    std::size_t max = 0;
    float rate = 0.f;
    std::vector<std::uint32_t> entering;
};

struct NaiveStage {
    std::vector<NaiveBox> boxes;
    std::vector<NaiveEmitter> emitters;
    std::mt19937_64 rng{1};

    explicit NaiveStage(int perEmitter) {
        for (const BoxDef& d : kBoxes) {
            NaiveBox b;
            b.localToWorld =
                glm::translate(glm::mat4(1.f), d.pos) * glm::mat4_cast(Transform::quatFromEuler(d.euler));
            b.worldToLocal = glm::inverse(b.localToWorld);
            b.half = d.size * 0.5f;
            b.trigger = d.trigger;
            boxes.push_back(b);
        }
        for (int k = 0; k < kEmitters; ++k) {
            NaiveEmitter e;
            e.origin = emitterPos(k);
            e.dir = emitterDir(k);
            e.max = static_cast<std::size_t>(perEmitter);
            e.rate = static_cast<float>(perEmitter) / kLifetime;
            e.particles.reserve(e.max);
            e.entering.reserve(e.max);
            emitters.push_back(std::move(e));
        }
        for (int i = 0; i < 150; ++i)
            step();
    }

    float uniform() { return static_cast<float>(rng() >> 40) / static_cast<float>(1 << 24); }

    void step() {
        const glm::vec3 g(0, -9.81f * kDt, 0);
        for (NaiveEmitter& e : emitters) {
            e.carry += e.rate * kDt;
            const int n = static_cast<int>(e.carry);
            e.carry -= static_cast<float>(n);
            for (int k = 0; k < n && e.particles.size() < e.max; ++k) {
                const float c = 1.f - uniform() * (1.f - std::cos(glm::radians(kSpread)));
                const float s = std::sqrt(1.f - c * c), phi = uniform() * 6.2831853f;
                const glm::vec3 d =
                    e.dir * c + (glm::vec3(0, 1, 0) * std::cos(phi) + glm::vec3(0, 0, 1) * std::sin(phi)) * s;
                e.particles.push_back({e.origin, d * kSpeed, kLifetime, kLifetime, 0.1f, 0xffffffffu, 0u});
            }
            e.entering.clear();
            for (std::size_t i = 0; i < e.particles.size(); ++i) {
                NaiveParticle& p = e.particles[i];
                p.velocity += g;
                p.position += p.velocity * kDt;
                p.life -= kDt;
                if (p.life <= 0.f) continue;
                std::uint32_t now = 0;
                int slot = 0;
                for (const NaiveBox& b : boxes) {
                    const glm::vec3 l = glm::vec3(b.worldToLocal * glm::vec4(p.position, 1.f));
                    if (b.trigger) {
                        if (std::fabs(l.x) <= b.half.x && std::fabs(l.y) <= b.half.y &&
                            std::fabs(l.z) <= b.half.z)
                            now |= 1u << slot;
                        ++slot;
                        continue;
                    }
                    const glm::vec3 lim = b.half + glm::vec3(kRadius);
                    if (std::fabs(l.x) > lim.x || std::fabs(l.y) > lim.y || std::fabs(l.z) > lim.z) continue;
                    // Out through the nearest face, bounce.
                    const glm::vec3 gap = lim - glm::abs(l);
                    int a = gap.x < gap.y ? (gap.x < gap.z ? 0 : 2) : (gap.y < gap.z ? 1 : 2);
                    glm::vec3 nl(0.f);
                    nl[a] = l[a] < 0.f ? -1.f : 1.f;
                    glm::vec3 lp = l;
                    lp[a] = nl[a] * lim[a];
                    const glm::vec3 nw = glm::normalize(glm::vec3(b.localToWorld * glm::vec4(nl, 0.f)));
                    p.position = glm::vec3(b.localToWorld * glm::vec4(lp, 1.f)) + nw * 1e-4f;
                    const float vn = glm::dot(p.velocity, nw);
                    if (vn < 0.f) p.velocity = (p.velocity - nw * vn * (1.f + kBounce)) * (1.f - kDampen);
                }
                if (now & ~p.inside) e.entering.push_back(static_cast<std::uint32_t>(i));
                p.inside = now;
            }
            for (std::uint32_t i : e.entering) {
                if (e.particles[i].inside & kBucketSlots) e.particles[i].life = -1.f;
            }
            e.particles.erase(std::remove_if(e.particles.begin(), e.particles.end(),
                                             [](const NaiveParticle& p) { return p.life <= 0.f; }),
                              e.particles.end());
        }
    }
    std::size_t live() const {
        std::size_t n = 0;
        for (const auto& e : emitters)
            n += e.particles.size();
        return n;
    }
};

void BM_StraightforwardParticleStep(benchmark::State& state) {
    NaiveStage stage(static_cast<int>(state.range(0)) / kEmitters);
    for (auto _ : state)
        stage.step();
    setCounters(state, static_cast<double>(stage.live()));
}
BENCHMARK(BM_StraightforwardParticleStep)->Arg(6250)->Arg(50000)->Arg(62500)->Unit(benchmark::kMicrosecond);

// The floor: read and write every position and velocity once.
void BM_ReadWritePass(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<float> px(n, 1.f), py(n, 2.f), pz(n, 3.f), vx(n, 0.1f), vy(n, 0.2f), vz(n, 0.3f);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            px[i] += vx[i] * kDt;
            py[i] += vy[i] * kDt;
            pz[i] += vz[i] * kDt;
        }
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadWritePass)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchratio::main(argc, argv,
                            {{"engine step vs straightforward step at 50k", "BM_EngineParticleStep/50000",
                              "BM_StraightforwardParticleStep/50000"},
                             {"engine step vs a read-write pass at 50k", "BM_EngineParticleStep/50000",
                              "BM_ReadWritePass/50000", 12.5}});
}
