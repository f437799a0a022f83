// The particle step of the busy 50,000-grain stage (ParticleScene.h, the scene of
// bench_particles), timed without Google Benchmark so that the same source runs natively and as
// WebAssembly under Node (the browser build's compiler, with -msimd128).
//
//   particle_step [GRAINS] [STEPS]   prints "particle step: GRAINS grains, X us per step"
//
// scripts/bench-web runs the native and the WebAssembly build back to back and prints the ratio.

#include "ParticleScene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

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
    return 0;
}
