#pragma once

#include <algorithm>
#include <cmath>

// Numeric helpers shared by the play and the HUD. Floats throughout, as the game's data are.
namespace sb::math {

inline float clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline int clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float clamp01(float v) {
    return clamp(v, 0.f, 1.f);
}

// Linear interpolation with the parameter clamped to 0..1.
inline float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}

// Where v lies between a and b, clamped to 0..1; 0 when both ends are equal.
inline float inverseLerp(float a, float b, float v) {
    if (a == b) return 0.f;
    return clamp01((v - a) / (b - a));
}

// Wraps an angle in degrees into [0, 360).
inline float wrapAngle(float degrees) {
    float r = std::fmod(degrees, 360.f);
    if (r < 0.f) r += 360.f;
    if (r >= 360.f) r -= 360.f; // fmod of a tiny negative can round up to 360
    return r;
}

// Moves current towards target by at most maxDelta, never past it.
inline float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

inline bool approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8.f);
}

} // namespace sb::math
