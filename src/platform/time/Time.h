#pragma once

#include <cstdint>

namespace sb {

// Frame clock of the engine. Frame time is real frame time times the time scale; game time
// advances by it, real time always advances. During physics hooks deltaTime is the fixed step.
struct Time {
    double time = 0.0;         // game seconds since start
    double unscaledTime = 0.0; // real seconds since start
    float deltaTime = 0.f;
    float unscaledDeltaTime = 0.f;
    float timeScale = 1.f;
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0.0;
    int targetFrameRate = -1; // -1: as fast as the platform goes
    std::int64_t frameCount = 0;
    bool inFixedStep = false;

    float realtimeSinceStartup() const { return static_cast<float>(unscaledTime); }
};

} // namespace sb
