#pragma once

#include <cstdint>
#include <random>

namespace sb {

// Seedable random source. One per engine, so a run with the same seed repeats exactly.
class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}

    void seed(std::uint64_t s) { gen_.seed(s); }

    // Uniform float over the closed range [min, max]: both ends can come out.
    float range(float min, float max) {
        const double u = static_cast<double>(gen_()) / static_cast<double>(std::mt19937_64::max());
        return static_cast<float>(min + (static_cast<double>(max) - min) * u);
    }

    // Uniform int over the half-open range [min, max); min when the range is empty.
    int range(int min, int max) {
        if (max <= min) return min;
        std::uniform_int_distribution<std::int64_t> d(min, static_cast<std::int64_t>(max) - 1);
        return static_cast<int>(d(gen_));
    }

    // Uniform float in [0, 1].
    float value() { return range(0.f, 1.f); }

    std::uint64_t next() { return gen_(); }

private:
    std::mt19937_64 gen_;
};

} // namespace sb
