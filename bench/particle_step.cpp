// The particle step of the busy 50,000-grain stage (ParticleScene.h, the scene of
// bench_particles), timed without Google Benchmark so that the same source runs natively and as
// WebAssembly under Node (the browser build's compiler, with -msimd128).
//
//   particle_step [GRAINS] [STEPS]   prints "particle step: GRAINS grains, X us per step"
//                                    and "particle state: DIGEST after N steps"
//
// The digest covers every live particle's attributes and every collision report of a fixed run
// of a fresh stage, so that a faster step can be checked to move every grain as before (bit for
// bit, on one machine and build).
// scripts/bench-web runs the native and the WebAssembly build back to back and prints the ratio.

#include "ParticleScene.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Digest {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    void add(std::uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            h ^= (v >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    void add(float v) { add(std::bit_cast<std::uint32_t>(v)); }
};

// Runs a fresh stage for `steps` steps, taking in each step's collision reports and at the end
// every particle.
std::uint64_t stateDigest(int perEmitter, int steps) {
    sb::bench::EngineStage stage(perEmitter);
    Digest d;
    for (int i = 0; i < steps; ++i) {
        stage.step();
        for (auto* e : stage.emitters) {
            for (const sb::ParticleCollisionEvent& h : e->collisionEvents()) {
                d.add(h.particle);
                for (int a = 0; a < 3; ++a) {
                    d.add(h.point[a]);
                    d.add(h.normal[a]);
                    d.add(h.velocity[a]);
                }
            }
        }
    }
    for (auto* e : stage.emitters) {
        const sb::ParticleView v = e->view();
        d.add(static_cast<std::uint32_t>(v.count));
        for (std::size_t i = 0; i < v.count; ++i) {
            for (const float* a :
                 {v.px, v.py, v.pz, v.vx, v.vy, v.vz, v.remainingLifetime, v.startLifetime, v.size})
                d.add(a[i]);
            d.add(v.color[i]);
        }
    }
    return d.h;
}

} // namespace

int main(int argc, char** argv) {
    const int grains = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 60;
    using sb::bench::EngineStage;
    using sb::bench::kEmitters;
    if (grains < kEmitters || steps < 1) {
        std::fprintf(stderr, "usage: particle_step [GRAINS >= %d] [STEPS >= 1]\n", kEmitters);
        return 2;
    }
    EngineStage stage(grains / kEmitters);
    // The median of five rounds: the machine is shared, one slow round says little.
    std::vector<double> rounds;
    for (int r = 0; r < 5; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < steps; ++i)
            stage.step();
        const auto t1 = std::chrono::steady_clock::now();
        rounds.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / steps);
    }
    std::sort(rounds.begin(), rounds.end());
    std::printf("particle step: %zu grains, %.1f us per step\n", stage.live(), rounds[2]);
    constexpr int kDigestSteps = 300;
    std::printf("particle state: %016llx after %d steps\n",
                static_cast<unsigned long long>(stateDigest(grains / kEmitters, kDigestSteps)), kDigestSteps);
    return 0;
}
