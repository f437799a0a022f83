#include "platform/particles/ParticleEmitter.h"

#include "platform/context/EngineContext.h"
#include "platform/particles/ParticleWorld.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/util/Random.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace sb {

namespace {
constexpr std::size_t kBlock = ParticleEmitter::kBlock;
constexpr float kSkin = 1e-4f; // how far a bounced particle is set outside the surface
} // namespace

// ---------------------------------------------------------------------------------------------
// Playback and access

void ParticleEmitter::play() {
    if (emitting_) return;
    emitting_ = true;
    time_ = 0.f;
    carry_ = 0.f;
    pendingBurst_ = burstCount;
}

void ParticleEmitter::stop() {
    emitting_ = false;
    pendingBurst_ = 0;
}

void ParticleEmitter::stopAndClear() {
    stop();
    clear();
}

void ParticleEmitter::clear() {
    count_ = 0;
    base_ = 0;
    entering_.clear();
}

void ParticleEmitter::moveParticles(std::size_t from, std::size_t to, std::size_t n) {
    if (n == 0 || from == to) return;
    for (auto* v : {&px_, &py_, &pz_, &vx_, &vy_, &vz_, &life_, &startLife_, &size_})
        std::memmove(v->data() + to, v->data() + from, n * sizeof(float));
    for (auto* v : {&color_, &inside_})
        std::memmove(v->data() + to, v->data() + from, n * sizeof(std::uint32_t));
}

void ParticleEmitter::ensureCapacity(std::size_t n) {
    if (base_ + n <= capacity_) return;
    if (n <= capacity_) {
        // Room at the front, left by particles that died there: slide the live ones down.
        moveParticles(base_, 0, count_);
        base_ = 0;
        return;
    }
    // Grows only when the maximum grows. Twice the need, so that the slide above is rare.
    moveParticles(base_, 0, count_);
    base_ = 0;
    const std::size_t cap = std::max(n * 2, capacity_ + capacity_ / 2);
    for (auto* v : {&px_, &py_, &pz_, &vx_, &vy_, &vz_, &life_, &startLife_, &size_})
        v->resize(cap);
    for (auto* v : {&color_, &inside_, &insideNow_})
        v->resize(cap);
    hitFlag_.resize(cap);
    blockBox_.resize((cap + kBlock - 1) / kBlock * 6);
    watched_.resize((cap + kBlock - 1) / kBlock);
    // Report buffers never outgrow one entry per particle per frame; reserved here, not in the loop.
    entering_.reserve(n);
    hits_.reserve(n);
    capacity_ = cap;
}

void ParticleEmitter::write(std::size_t i, const Particle& p) {
    at(px_)[i] = p.position.x;
    at(py_)[i] = p.position.y;
    at(pz_)[i] = p.position.z;
    at(vx_)[i] = p.velocity.x;
    at(vy_)[i] = p.velocity.y;
    at(vz_)[i] = p.velocity.z;
    at(life_)[i] = p.remainingLifetime;
    at(startLife_)[i] = p.startLifetime;
    at(size_)[i] = p.startSize;
    at(color_)[i] = packColor(p.startColor);
}

Particle ParticleEmitter::particle(std::size_t i) const {
    Particle p;
    if (i >= count_) return p;
    p.position = {at(px_)[i], at(py_)[i], at(pz_)[i]};
    p.velocity = {at(vx_)[i], at(vy_)[i], at(vz_)[i]};
    p.remainingLifetime = at(life_)[i];
    p.startLifetime = at(startLife_)[i];
    p.startSize = at(size_)[i];
    p.startColor = unpackColor(at(color_)[i]);
    return p;
}

std::size_t ParticleEmitter::getParticles(std::span<Particle> out) const {
    const std::size_t n = std::min(out.size(), count_);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = particle(i);
    return n;
}

void ParticleEmitter::setParticles(std::span<const Particle> in) {
    const std::size_t n = std::min(in.size(), static_cast<std::size_t>(std::max(0, maxParticles)));
    ensureCapacity(n);
    for (std::size_t i = 0; i < n; ++i)
        write(i, in[i]);
    // Slots a particle was already in carry over, so rewriting particles in place (the usual
    // read-change-write each frame) does not make them enter their triggers again.
    for (std::size_t i = count_; i < n; ++i)
        at(inside_)[i] = 0;
    count_ = n;
}

ParticleView ParticleEmitter::view() const {
    ParticleView v;
    v.count = count_;
    if (capacity_ == 0) return v;
    v.px = at(px_);
    v.py = at(py_);
    v.pz = at(pz_);
    v.vx = at(vx_);
    v.vy = at(vy_);
    v.vz = at(vz_);
    v.remainingLifetime = at(life_);
    v.startLifetime = at(startLife_);
    v.size = at(size_);
    v.color = at(color_);
    return v;
}

ParticleArrays ParticleEmitter::liveArrays() {
    ParticleArrays a;
    a.count = count_;
    if (capacity_ == 0) return a;
    a.px = at(px_);
    a.py = at(py_);
    a.pz = at(pz_);
    a.vx = at(vx_);
    a.vy = at(vy_);
    a.vz = at(vz_);
    a.remainingLifetime = at(life_);
    a.startLifetime = at(startLife_);
    return a;
}

void ParticleEmitter::keepFirst(std::size_t n) {
    n = std::min(n, static_cast<std::size_t>(std::max(0, maxParticles)));
    count_ = std::min(count_, n);
}

std::size_t ParticleEmitter::getEnteringParticles(std::vector<Particle>& out) const {
    out.resize(entering_.size());
    return getEnteringParticles(std::span<Particle>(out));
}

std::size_t ParticleEmitter::getEnteringParticles(std::span<Particle> out) const {
    const std::size_t n = std::min(out.size(), entering_.size());
    for (std::size_t k = 0; k < n; ++k)
        out[k] = particle(entering_[k]);
    return n;
}

void ParticleEmitter::setEnteringParticles(std::span<const Particle> in) {
    const std::size_t n = std::min(in.size(), entering_.size());
    for (std::size_t k = 0; k < n; ++k) {
        // A hook may have shrunk the live set meanwhile.
        if (entering_[k] < count_) write(entering_[k], in[k]);
    }
}

std::uint32_t ParticleEmitter::enteringSlots(std::size_t k) const {
    if (k >= entering_.size() || entering_[k] >= count_) return 0;
    return at(inside_)[entering_[k]];
}

void ParticleEmitter::emit(int n) {
    if (n <= 0) return;
    const std::size_t max = static_cast<std::size_t>(std::max(0, maxParticles));
    const std::size_t room = max > count_ ? max - count_ : 0;
    World* w = gameObject().world();
    if (!w) return;
    spawn(std::min(static_cast<std::size_t>(n), room), 0.f, transform().position(),
          transform().rotation() * direction, w->engine().random());
}

void ParticleEmitter::onEnable() {
    World* w = gameObject().world();
    if (!w) return;
    ParticleWorld::of(w->engine()).add(*this);
    ensureCapacity(static_cast<std::size_t>(std::max(0, maxParticles)));
    if (playOnAwake) {
        clear();
        emitting_ = false;
        play();
    }
}

void ParticleEmitter::onDisable() {
    World* w = gameObject().world();
    if (!w) return;
    if (auto* pw = w->engine().system<ParticleWorld>()) pw->remove(*this);
}

// Wider vectors where the processor has them; the baseline build stays portable.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SB_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define SB_KERNEL
#endif

namespace {
namespace kernels {
// Free functions with restrict-qualified parameters, written so that the compiler vectorises
// them: no early exits, bitwise instead of short-circuit conditions.

// Lanes of the compiler's vector types, for kernels written lane-wise (any target: the
// compiler splits what the processor has no register for).
typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));
typedef std::uint32_t U8 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));
#define SB_LOAD8(v, p)                                                                                       \
    F8 v;                                                                                                    \
    std::memcpy(&v, p, sizeof v)
#define SB_ABS8(v) ((F8)((I8)(v)&0x7fffffff))

inline float minf(float a, float b) {
    return a < b ? a : b;
}
inline float maxf(float a, float b) {
    return a > b ? a : b;
}

SB_KERNEL void integrate(std::size_t n, float dt, float gx, float gy, float gz, float* __restrict px,
                         float* __restrict py, float* __restrict pz, float* __restrict vx,
                         float* __restrict vy, float* __restrict vz, float* __restrict life) {
    for (std::size_t i = 0; i < n; ++i) {
        vx[i] += gx;
        vy[i] += gy;
        vz[i] += gz;
        px[i] += vx[i] * dt;
        py[i] += vy[i] * dt;
        pz[i] += vz[i] * dt;
        // Rounded to nearest, life - dt can come out a hair above the exact value, so that the
        // age read back (start - life) is just under one step after the first frame and a
        // particle would look new in two frames. When the step taken falls short, take one
        // unit in the last place more (towards minus infinity, whatever the sign).
        const float l = life[i] - dt;
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(l);
        const std::uint32_t down = l > 0.f ? 0xFFFFFFFFu : 1u;
        life[i] = std::bit_cast<float>(bits + (life[i] - l < dt ? down : 0u));
    }
}

// The end of a block's box: the particles from i on go into the eight lanes one by one, then the
// lanes are reduced in order.
inline void finishBox(std::size_t i, std::size_t n, float dt, const float* __restrict px,
                      const float* __restrict py, const float* __restrict pz, const float* __restrict vx,
                      const float* __restrict vy, const float* __restrict vz, float (&mn)[3][8],
                      float (&mx)[3][8], float* __restrict out) {
    for (std::size_t j = 0; i < n; ++i, ++j) {
        const float x1 = px[i], y1 = py[i], z1 = pz[i];
        const float x0 = x1 - vx[i] * dt, y0 = y1 - vy[i] * dt, z0 = z1 - vz[i] * dt;
        mn[0][j] = minf(mn[0][j], minf(x0, x1));
        mn[1][j] = minf(mn[1][j], minf(y0, y1));
        mn[2][j] = minf(mn[2][j], minf(z0, z1));
        mx[0][j] = maxf(mx[0][j], maxf(x0, x1));
        mx[1][j] = maxf(mx[1][j], maxf(y0, y1));
        mx[2][j] = maxf(mx[2][j], maxf(z0, z1));
    }
    for (int a = 0; a < 3; ++a) {
        float lo = mn[a][0], hi = mx[a][0];
        for (std::size_t j = 1; j < 8; ++j) {
            lo = minf(lo, mn[a][j]);
            hi = maxf(hi, mx[a][j]);
        }
        out[a] = lo;
        out[3 + a] = hi;
    }
}

#if defined(__wasm_simd128__)
// The WebAssembly compiler leaves blockBox's lane loop scalar, and the box is taken for every
// block each step: the same eight lanes, four at a time, in locals. pmin(b, a) is exactly
// a < b ? a : b and pmax(b, a) is a > b ? a : b, so the box comes out bit for bit as the scalar
// loop's.
struct BoxLanes {
    v128_t lo[3][2], hi[3][2];
    BoxLanes() {
        for (int a = 0; a < 3; ++a)
            for (int h = 0; h < 2; ++h) {
                lo[a][h] = wasm_f32x4_splat(kInfinity);
                hi[a][h] = wasm_f32x4_splat(-kInfinity);
            }
    }
    // Four particles of one axis: end points p1, start points p1 - v * dt.
    void add(int a, int h, v128_t p1, v128_t v, v128_t d) {
        const v128_t p0 = wasm_f32x4_sub(p1, wasm_f32x4_mul(v, d));
        lo[a][h] = wasm_f32x4_pmin(wasm_f32x4_pmin(p1, p0), lo[a][h]);
        hi[a][h] = wasm_f32x4_pmax(wasm_f32x4_pmax(p1, p0), hi[a][h]);
    }
    // Lane j of the three axes, (x, y, z, x).
    template <int J>
    static v128_t column(const v128_t (&v)[3][2]) {
        constexpr int h = J / 4, k = J % 4;
        const v128_t xy = wasm_i32x4_shuffle(v[0][h], v[1][h], k, 4 + k, k, 4 + k);
        return wasm_i32x4_shuffle(xy, v[2][h], 0, 1, 4 + k, 0);
    }
    template <int... J>
    static v128_t reduceMin(const v128_t (&v)[3][2], std::integer_sequence<int, J...>) {
        v128_t acc = column<0>(v);
        ((acc = wasm_f32x4_pmin(column<J + 1>(v), acc)), ...);
        return acc;
    }
    template <int... J>
    static v128_t reduceMax(const v128_t (&v)[3][2], std::integer_sequence<int, J...>) {
        v128_t acc = column<0>(v);
        ((acc = wasm_f32x4_pmax(column<J + 1>(v), acc)), ...);
        return acc;
    }
    // finishBox()'s reduction when no particle is left over: lanes 0 to 7 in order, the three
    // axes side by side.
    void reduce(float* __restrict out) const {
        const v128_t a = reduceMin(lo, std::make_integer_sequence<int, 7>{});
        const v128_t b = reduceMax(hi, std::make_integer_sequence<int, 7>{});
        out[0] = wasm_f32x4_extract_lane(a, 0);
        out[1] = wasm_f32x4_extract_lane(a, 1);
        out[2] = wasm_f32x4_extract_lane(a, 2);
        out[3] = wasm_f32x4_extract_lane(b, 0);
        out[4] = wasm_f32x4_extract_lane(b, 1);
        out[5] = wasm_f32x4_extract_lane(b, 2);
    }
    void store(float (&mn)[3][8], float (&mx)[3][8]) const {
        for (int a = 0; a < 3; ++a)
            for (int h = 0; h < 2; ++h) {
                wasm_v128_store(&mn[a][4 * h], lo[a][h]);
                wasm_v128_store(&mx[a][4 * h], hi[a][h]);
            }
    }
};

SB_KERNEL void blockBox(std::size_t n, float dt, const float* __restrict px, const float* __restrict py,
                        const float* __restrict pz, const float* __restrict vx, const float* __restrict vy,
                        const float* __restrict vz, float* __restrict out) {
    constexpr std::size_t L = 8;
    float mn[3][L], mx[3][L];
    std::size_t i = 0;
    BoxLanes lanes;
    const v128_t d = wasm_f32x4_splat(dt);
    for (; i + L <= n; i += L) {
        for (int h = 0; h < 2; ++h) {
            const std::size_t o = i + 4 * static_cast<std::size_t>(h);
            lanes.add(0, h, wasm_v128_load(px + o), wasm_v128_load(vx + o), d);
            lanes.add(1, h, wasm_v128_load(py + o), wasm_v128_load(vy + o), d);
            lanes.add(2, h, wasm_v128_load(pz + o), wasm_v128_load(vz + o), d);
        }
    }
    if (i == n) return lanes.reduce(out);
    lanes.store(mn, mx);
    finishBox(i, n, dt, px, py, pz, vx, vy, vz, mn, mx, out);
}

// integrate() and then blockBox() on one block in a single pass, for WebAssembly: the new
// positions and velocities go into the box while they are in registers. Every value is computed
// with the same operations in the same order as the two kernels, so the results are the same.
void integrateBox(std::size_t n, float dt, float gx, float gy, float gz, float* __restrict px,
                  float* __restrict py, float* __restrict pz, float* __restrict vx, float* __restrict vy,
                  float* __restrict vz, float* __restrict life, float* __restrict out) {
    constexpr std::size_t L = 8;
    float mn[3][L], mx[3][L];
    BoxLanes lanes;
    const v128_t d = wasm_f32x4_splat(dt);
    const v128_t g[3] = {wasm_f32x4_splat(gx), wasm_f32x4_splat(gy), wasm_f32x4_splat(gz)};
    float* const pos[3] = {px, py, pz};
    float* const vel[3] = {vx, vy, vz};
    const v128_t zero = wasm_f32x4_splat(0.f), one = wasm_i32x4_splat(1), ones = wasm_i32x4_splat(-1);
    std::size_t i = 0;
    for (; i + L <= n; i += L) {
        for (int h = 0; h < 2; ++h) {
            const std::size_t o = i + 4 * static_cast<std::size_t>(h);
            for (int a = 0; a < 3; ++a) {
                const v128_t v = wasm_f32x4_add(wasm_v128_load(vel[a] + o), g[a]);
                const v128_t p = wasm_f32x4_add(wasm_v128_load(pos[a] + o), wasm_f32x4_mul(v, d));
                wasm_v128_store(vel[a] + o, v);
                wasm_v128_store(pos[a] + o, p);
                lanes.add(a, h, p, v, d);
            }
            // integrate()'s lifetime step: one unit in the last place further down when the step
            // taken falls short of dt.
            const v128_t was = wasm_v128_load(life + o);
            const v128_t l = wasm_f32x4_sub(was, d);
            const v128_t down = wasm_v128_bitselect(ones, one, wasm_f32x4_gt(l, zero));
            const v128_t shortStep = wasm_f32x4_lt(wasm_f32x4_sub(was, l), d);
            wasm_v128_store(life + o, wasm_i32x4_add(l, wasm_v128_and(down, shortStep)));
        }
    }
    if (i == n) return lanes.reduce(out);
    lanes.store(mn, mx);
    integrate(n - i, dt, gx, gy, gz, px + i, py + i, pz + i, vx + i, vy + i, vz + i, life + i);
    finishBox(i, n, dt, px, py, pz, vx, vy, vz, mn, mx, out);
}
#else
SB_KERNEL void blockBox(std::size_t n, float dt, const float* __restrict px, const float* __restrict py,
                        const float* __restrict pz, const float* __restrict vx, const float* __restrict vy,
                        const float* __restrict vz, float* __restrict out) {
    constexpr std::size_t L = 8; // independent lanes, reduced at the end
    float mn[3][L], mx[3][L];
    for (std::size_t j = 0; j < L; ++j) {
        mn[0][j] = mn[1][j] = mn[2][j] = kInfinity;
        mx[0][j] = mx[1][j] = mx[2][j] = -kInfinity;
    }
    std::size_t i = 0;
    for (; i + L <= n; i += L) {
        for (std::size_t j = 0; j < L; ++j) {
            const float x1 = px[i + j], y1 = py[i + j], z1 = pz[i + j];
            const float x0 = x1 - vx[i + j] * dt, y0 = y1 - vy[i + j] * dt, z0 = z1 - vz[i + j] * dt;
            mn[0][j] = minf(mn[0][j], minf(x0, x1));
            mn[1][j] = minf(mn[1][j], minf(y0, y1));
            mn[2][j] = minf(mn[2][j], minf(z0, z1));
            mx[0][j] = maxf(mx[0][j], maxf(x0, x1));
            mx[1][j] = maxf(mx[1][j], maxf(y0, y1));
            mx[2][j] = maxf(mx[2][j], maxf(z0, z1));
        }
    }
    finishBox(i, n, dt, px, py, pz, vx, vy, vz, mn, mx, out);
}

// integrate() and then blockBox() on one block in a single pass: the new positions and
// velocities go into the box while they are in registers, eight lanes at a time. Lane j holds
// what blockBox's lane j holds, and every value is computed with the same operations in the
// same order as the two kernels, so the results are the same.
SB_KERNEL void integrateBox(std::size_t n, float dt, float gx, float gy, float gz, float* __restrict px,
                            float* __restrict py, float* __restrict pz, float* __restrict vx,
                            float* __restrict vy, float* __restrict vz, float* __restrict life,
                            float* __restrict out) {
    constexpr std::size_t L = 8;
    float* const pos[3] = {px, py, pz};
    float* const vel[3] = {vx, vy, vz};
    const float g[3] = {gx, gy, gz};
    F8 lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = F8{} + kInfinity;
        hi[a] = F8{} - kInfinity;
    }
    std::size_t i = 0;
    for (; i + L <= n; i += L) {
        for (int a = 0; a < 3; ++a) {
            SB_LOAD8(v, vel[a] + i);
            SB_LOAD8(p, pos[a] + i);
            v += g[a];
            p += v * dt;
            std::memcpy(vel[a] + i, &v, sizeof v);
            std::memcpy(pos[a] + i, &p, sizeof p);
            const F8 p0 = p - v * dt;
            const F8 near = p0 < p ? p0 : p, far = p0 > p ? p0 : p;
            lo[a] = lo[a] < near ? lo[a] : near;
            hi[a] = hi[a] > far ? hi[a] : far;
        }
        // integrate()'s lifetime step: one unit in the last place further down when the step
        // taken falls short of dt.
        SB_LOAD8(was, life + i);
        const F8 l = was - dt;
        const U8 down = (U8)(l > 0.f) | 1u;
        const U8 shortStep = (U8)((was - l) < dt);
        const F8 next = (F8)((U8)l + (down & shortStep));
        std::memcpy(life + i, &next, sizeof next);
    }
    integrate(n - i, dt, gx, gy, gz, px + i, py + i, pz + i, vx + i, vy + i, vz + i, life + i);
    float mn[3][L], mx[3][L];
    for (int a = 0; a < 3; ++a) {
        std::memcpy(mn[a], &lo[a], sizeof lo[a]);
        std::memcpy(mx[a], &hi[a], sizeof hi[a]);
    }
    finishBox(i, n, dt, px, py, pz, vx, vy, vz, mn, mx, out);
}

#endif

// Marks particles whose path this frame may cross the box (box coordinates [-lim, lim]).
SB_KERNEL void pathCandidates(std::size_t n, const float* __restrict m, const float* __restrict t,
                              const float* __restrict lim, float hd, const float* __restrict px,
                              const float* __restrict py, const float* __restrict pz,
                              const float* __restrict vx, const float* __restrict vy,
                              const float* __restrict vz, const float* __restrict life,
                              std::uint8_t* __restrict cand) {
    const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
                m8 = m[8];
    const float t0 = t[0], t1 = t[1], t2 = t[2], lx = lim[0], ly = lim[1], lz = lim[2];
    for (std::size_t i = 0; i < n; ++i) {
        const float x = px[i], y = py[i], z = pz[i];
        const float ux = m0 * x + m1 * y + m2 * z + t0;
        const float uy = m3 * x + m4 * y + m5 * z + t1;
        const float uz = m6 * x + m7 * y + m8 * z + t2;
        // Half the path, in box coordinates; the path's box is its midpoint +- that.
        const float dx = (m0 * vx[i] + m1 * vy[i] + m2 * vz[i]) * hd;
        const float dy = (m3 * vx[i] + m4 * vy[i] + m5 * vz[i]) * hd;
        const float dz = (m6 * vx[i] + m7 * vy[i] + m8 * vz[i]) * hd;
        const bool hit = (std::fabs(ux - dx) <= lx + std::fabs(dx)) &
                         (std::fabs(uy - dy) <= ly + std::fabs(dy)) &
                         (std::fabs(uz - dz) <= lz + std::fabs(dz)) & (life[i] > 0.f);
        cand[i] = static_cast<std::uint8_t>(hit);
    }
}

// Sets `bit` for live particles inside the box ([-1, 1] in box coordinates).
SB_KERNEL void inside(std::size_t n, const float* __restrict m, const float* __restrict t, std::uint32_t bit,
                      const float* __restrict px, const float* __restrict py, const float* __restrict pz,
                      const float* __restrict life, std::uint32_t* __restrict now) {
    const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
                m8 = m[8];
    const float t0 = t[0], t1 = t[1], t2 = t[2];
    for (std::size_t i = 0; i < n; ++i) {
        const float x = px[i], y = py[i], z = pz[i];
        const float ux = m0 * x + m1 * y + m2 * z + t0;
        const float uy = m3 * x + m4 * y + m5 * z + t1;
        const float uz = m6 * x + m7 * y + m8 * z + t2;
        const bool in =
            (std::fabs(ux) <= 1.f) & (std::fabs(uy) <= 1.f) & (std::fabs(uz) <= 1.f) & (life[i] > 0.f);
        now[i] |= static_cast<std::uint32_t>(in) * bit;
    }
}
// Where each gathered particle's path enters the box: state 1 with the entry time (0..1 of
// the frame), face and side; 2 when it started inside; 0 when it misses. Eight particles at a
// time in the compiler's vector types (n is a multiple of 8), each lane with the operations a
// scalar loop would do in the same order: comparisons give lane masks, ?: selects.
SB_KERNEL void slabEntry(std::size_t n, const float* __restrict m, const float* __restrict t,
                         const float* __restrict lim, float dt, const float* __restrict px,
                         const float* __restrict py, const float* __restrict pz, const float* __restrict vx,
                         const float* __restrict vy, const float* __restrict vz, float* __restrict tEnterOut,
                         std::int32_t* __restrict faceOut, float* __restrict signOut,
                         std::int32_t* __restrict stateOut) {
    const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
                m8 = m[8];
    const float t0 = t[0], t1 = t[1], t2 = t[2], l0 = lim[0], l1 = lim[1], l2 = lim[2];
    const F8 one = F8{} + 1.f, inf = F8{} + kInfinity;
    for (std::size_t i = 0; i < n; i += 8) {
        SB_LOAD8(x, px + i);
        SB_LOAD8(y, py + i);
        SB_LOAD8(z, pz + i);
        SB_LOAD8(wx, vx + i);
        SB_LOAD8(wy, vy + i);
        SB_LOAD8(wz, vz + i);
        const F8 ux = m0 * x + m1 * y + m2 * z + t0, dux = (m0 * wx + m1 * wy + m2 * wz) * dt;
        const F8 uy = m3 * x + m4 * y + m5 * z + t1, duy = (m3 * wx + m4 * wy + m5 * wz) * dt;
        const F8 uz = m6 * x + m7 * y + m8 * z + t2, duz = (m6 * wx + m7 * wy + m8 * wz) * dt;
        const F8 ax = ux - dux, ay = uy - duy, az = uz - duz; // start of the path
        // Entry and exit times per slab; a zero step gives (-inf, inf) inside the slab, a miss outside.
        F8 e0[3], e1[3], sg[3];
        I8 out = I8{};
        const F8 u0s[3] = {ax, ay, az}, dus[3] = {dux, duy, duz};
        const float ls[3] = {l0, l1, l2};
        for (int k = 0; k < 3; ++k) {
            const I8 flat = dus[k] == 0.f;
            const F8 inv = one / (flat ? one : dus[k]);
            const F8 ea = (-ls[k] - u0s[k]) * inv, eb = (ls[k] - u0s[k]) * inv;
            e0[k] = flat ? -inf : (ea < eb ? ea : eb);
            e1[k] = flat ? inf : (ea > eb ? ea : eb);
            sg[k] = ea > eb ? one : -one;
            out |= flat & (SB_ABS8(u0s[k]) > ls[k]);
        }
        const I8 in0 = (SB_ABS8(ax) <= l0) & (SB_ABS8(ay) <= l1) & (SB_ABS8(az) <= l2);
        // The latest entry, in axis order (a later axis wins a tie), no earlier than the frame start.
        const I8 laterX = e0[0] >= 0.f;
        F8 tEnter = laterX ? e0[0] : F8{};
        I8 face = laterX ? I8{} : I8{} - 1;
        F8 side = laterX ? sg[0] : F8{};
        const I8 laterY = e0[1] >= tEnter;
        tEnter = laterY ? e0[1] : tEnter;
        face = laterY ? I8{} + 1 : face;
        side = laterY ? sg[1] : side;
        const I8 laterZ = e0[2] >= tEnter;
        tEnter = laterZ ? e0[2] : tEnter;
        face = laterZ ? I8{} + 2 : face;
        side = laterZ ? sg[2] : side;
        const F8 e1x = e1[0], e1y = e1[1], e1z = e1[2];
        const F8 a = one < e1x ? one : e1x, b = e1y < e1z ? e1y : e1z;
        const F8 tExit = a < b ? a : b;
        const I8 ok = (out == 0) & (tEnter <= tExit) & (face >= 0);
        const I8 state = in0 ? I8{} + 2 : (ok & 1);
        std::memcpy(stateOut + i, &state, sizeof state);
        std::memcpy(tEnterOut + i, &tEnter, sizeof tEnter);
        const I8 f = face < 0 ? I8{} : face;
        std::memcpy(faceOut + i, &f, sizeof f);
        std::memcpy(signOut + i, &side, sizeof side);
    }
}

// The bounce of each gathered hit, four at a time (not a kernel with wider clones: the bounce
// keeps the baseline's arithmetic, without fused multiply-adds): particle j meets face face[j] (side sign[j])
// of the box, dt * (1 - tEnter[j]) before the end of its step. Positions and velocities are
// replaced by the bounced ones; the point met and the normal come out too. n is a multiple of 4.
void bounceHits(std::size_t n, const float* __restrict normal, float bounce, float keep, float dt,
                const float* __restrict tEnter, const std::int32_t* __restrict face,
                const float* __restrict sign, float* __restrict px, float* __restrict py,
                float* __restrict pz, float* __restrict vx, float* __restrict vy, float* __restrict vz,
                float* __restrict nx, float* __restrict ny, float* __restrict nz, float* __restrict qx,
                float* __restrict qy, float* __restrict qz) {
    float* const pos[3] = {px, py, pz};
    float* const vel[3] = {vx, vy, vz};
    float* const nrm[3] = {nx, ny, nz};
    float* const pt[3] = {qx, qy, qz};
    const float scale = 1.f + bounce;
    for (std::size_t j = 0; j < n; j += 4) {
        F4 te, sg;
        I4 f;
        std::memcpy(&te, tEnter + j, sizeof te);
        std::memcpy(&sg, sign + j, sizeof sg);
        std::memcpy(&f, face + j, sizeof f);
        const F4 back = dt * (1.f - te);
        F4 p[3], v[3], nv[3];
        for (int a = 0; a < 3; ++a) {
            std::memcpy(&p[a], pos[a] + j, sizeof p[a]);
            std::memcpy(&v[a], vel[a] + j, sizeof v[a]);
            const F4 n0 = F4{} + normal[a], n1 = F4{} + normal[3 + a], n2 = F4{} + normal[6 + a];
            nv[a] = (f == 0 ? n0 : (f == 1 ? n1 : n2)) * sg;
        }
        const F4 vn = v[0] * nv[0] + v[1] * nv[1] + v[2] * nv[2];
        const I4 towards = vn < 0.f;
        for (int a = 0; a < 3; ++a) {
            const F4 point = p[a] - v[a] * back;
            const F4 bounced = (v[a] - nv[a] * vn * scale) * keep;
            const F4 vOut = towards ? bounced : v[a];
            const F4 pOut = point + nv[a] * kSkin;
            std::memcpy(pos[a] + j, &pOut, sizeof pOut);
            std::memcpy(vel[a] + j, &vOut, sizeof vOut);
            std::memcpy(nrm[a] + j, &nv[a], sizeof nv[a]);
            std::memcpy(pt[a] + j, &point, sizeof point);
        }
    }
}

inline bool anyDead(std::size_t n, const float* __restrict life) {
    int dead = 0;
    for (std::size_t i = 0; i < n; ++i)
        dead |= !(life[i] > 0.f);
    return dead != 0;
}
// The first and the last particle whose life is over (first == n: none), block by block.
SB_KERNEL void deadRange(std::size_t n, const float* __restrict life, std::size_t& first, std::size_t& last) {
    first = n;
    last = 0;
    for (std::size_t i0 = 0; i0 < n; i0 += ParticleEmitter::kBlock) {
        const std::size_t len = std::min(ParticleEmitter::kBlock, n - i0);
        if (!anyDead(len, life + i0)) continue;
        for (std::size_t k = 0; k < len; ++k) {
            if (!(life[i0 + k] > 0.f)) {
                first = std::min(first, i0 + k);
                last = i0 + k;
            }
        }
    }
}
// entered() for every block: the blocks that no slot's box met are in no slot now.
SB_KERNEL void enteredBlocks(std::size_t n, std::uint32_t* __restrict was,
                             const std::uint32_t* __restrict now, const std::uint8_t* __restrict watched,
                             std::uint8_t* __restrict flag) {
    for (std::size_t i0 = 0, b = 0; i0 < n; i0 += ParticleEmitter::kBlock, ++b) {
        const std::size_t len = std::min(ParticleEmitter::kBlock, n - i0);
        if (watched[b]) {
            for (std::size_t i = i0; i < i0 + len; ++i) {
                flag[i] = static_cast<std::uint8_t>((now[i] & ~was[i]) != 0);
                was[i] = now[i];
            }
        } else if (len == ParticleEmitter::kBlock) {
            // A whole block in vector stores (a plain loop would become a string store, slower
            // to start than this takes).
            const U8 zero{};
            for (std::size_t i = i0; i < i0 + len; i += 8)
                std::memcpy(was + i, &zero, sizeof zero);
        } else {
            std::fill_n(was + i0, len, 0u);
        }
    }
}
} // namespace kernels
} // namespace

// ---------------------------------------------------------------------------------------------
// Simulation kernels. Each is one pass over flat arrays that the compiler vectorises; the
// per-particle branches are kept to the rare hits.

void ParticleEmitter::spawn(std::size_t n, float dt, const glm::vec3& origin, const glm::vec3& dirWorld,
                            Random& rnd) {
    if (n == 0) return;
    ensureCapacity(count_ + n);
    const float len = glm::length(dirWorld);
    const glm::vec3 w = len > 0.f ? dirWorld / len : glm::vec3(0.f, 0.f, 1.f);
    const glm::vec3 a = std::fabs(w.x) < 0.9f ? glm::vec3(1.f, 0.f, 0.f) : glm::vec3(0.f, 1.f, 0.f);
    const glm::vec3 u = glm::normalize(glm::cross(a, w));
    const glm::vec3 v = glm::cross(w, u);
    const float cosMax = std::cos(glm::radians(std::clamp(spread, 0.f, 180.f)));
    const std::uint32_t colour = packColor(startColor);
    // The arrays from the first new particle on, read once: the sine and cosine are calls, after
    // which the compiler would read every array's place again.
    const std::size_t first = count_;
    float *px = at(px_) + first, *py = at(py_) + first, *pz = at(pz_) + first;
    float *vx = at(vx_) + first, *vy = at(vy_) + first, *vz = at(vz_) + first;
    float *life = at(life_) + first, *startLife = at(startLife_) + first, *size = at(size_) + first;
    std::uint32_t *color = at(color_) + first, *inside = at(inside_) + first;
    const float speed = startSpeed, lifetime = startLifetime, sz = startSize, sp = spread;
    for (std::size_t k = 0; k < n; ++k) {
        glm::vec3 d = w;
        if (sp > 0.f) {
            const float c = 1.f - rnd.value() * (1.f - cosMax);
            const float s = std::sqrt(std::max(0.f, 1.f - c * c));
            const float phi = rnd.value() * glm::two_pi<float>();
            d = w * c + (u * std::cos(phi) + v * std::sin(phi)) * s;
        }
        const glm::vec3 vel = d * speed;
        // Spread over the frame so that a stream does not come out in clumps; the age still
        // counts from the end of this frame.
        const float tau = n > 1 ? dt * (static_cast<float>(n - k) - 0.5f) / static_cast<float>(n) : dt * 0.5f;
        const glm::vec3 pos = origin + vel * tau;
        px[k] = pos.x;
        py[k] = pos.y;
        pz[k] = pos.z;
        vx[k] = vel.x;
        vy[k] = vel.y;
        vz[k] = vel.z;
        life[k] = lifetime;
        startLife[k] = lifetime;
        size[k] = sz;
        color[k] = colour;
        inside[k] = 0;
    }
    count_ = first + n;
}

void ParticleEmitter::integrate(float dt, const glm::vec3& g, bool withBlocks) {
    const std::size_t n = count_;
    if (!withBlocks) {
        kernels::integrate(n, dt, g.x * dt, g.y * dt, g.z * dt, at(px_), at(py_), at(pz_), at(vx_), at(vy_),
                           at(vz_), at(life_));
        return;
    }
    for (std::size_t b = 0; b * kBlock < n; ++b) {
        const std::size_t i0 = b * kBlock, len = std::min(kBlock, n - i0);
#if defined(__wasm_simd128__)
        kernels::integrateBox(len, dt, g.x * dt, g.y * dt, g.z * dt, at(px_) + i0, at(py_) + i0, at(pz_) + i0,
                              at(vx_) + i0, at(vy_) + i0, at(vz_) + i0, at(life_) + i0, &blockBox_[b * 6]);
#else
        kernels::integrateBox(len, dt, g.x * dt, g.y * dt, g.z * dt, at(px_) + i0, at(py_) + i0, at(pz_) + i0,
                              at(vx_) + i0, at(vy_) + i0, at(vz_) + i0, at(life_) + i0, &blockBox_[b * 6]);
#endif
    }
}

void ParticleEmitter::computeBlocks(float dt, std::size_t firstBlock) {
    // Box of every block's motion in this frame (start and end points), for cheap rejection.
    const std::size_t n = count_;
    for (std::size_t b = firstBlock; b * kBlock < n; ++b) {
        const std::size_t i0 = b * kBlock;
        kernels::blockBox(std::min(kBlock, n - i0), dt, at(px_) + i0, at(py_) + i0, at(pz_) + i0,
                          at(vx_) + i0, at(vy_) + i0, at(vz_) + i0, &blockBox_[b * 6]);
    }
}

namespace {
inline bool blockTouches(const float* box, const glm::vec3& mn, const glm::vec3& mx) {
    return box[0] <= mx.x && box[3] >= mn.x && box[1] <= mx.y && box[4] >= mn.y && box[2] <= mx.z &&
           box[5] >= mn.z;
}
// Bit k set for the particles k < n <= kBlock that are candidates (0 or 1 each) and not hit (0 or
// 1). Not inlined: inlined into the caller's 64-byte array, GCC's bounds warning of the
// sanitizer build takes the partial block's loop for a read past it.
[[gnu::noinline]] std::uint64_t candidateMask(const std::uint8_t* cand, const std::uint8_t* hit,
                                              std::size_t n) {
    std::uint64_t mask = 0;
    if (n == kBlock) {
        for (std::size_t k = 0; k < kBlock; k += 8) {
            std::uint64_t c, h;
            std::memcpy(&c, cand + k, 8);
            std::memcpy(&h, hit + k, 8);
            // Byte b's low bit to bit b.
            mask |= (((c & ~h) * 0x0102040810204080ull) >> 56) << k;
        }
        return mask;
    }
    for (std::size_t k = 0; k < n; ++k)
        mask |= static_cast<std::uint64_t>(cand[k] & (hit[k] ^ 1u)) << k;
    return mask;
}
inline bool anyFlag(const std::uint8_t* f, std::size_t n) {
    std::uint64_t acc = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, f + i, 8);
        acc |= w;
    }
    for (; i < n; ++i)
        acc |= f[i];
    return acc != 0;
}
} // namespace

void ParticleEmitter::collide(const ParticleShape& s, float dt) {
    if (!s.valid) return;
    const std::size_t n = count_;
    const float r = std::max(0.f, collision.radius);
    const glm::vec3 mn = s.boundsMin - glm::vec3(r), mx = s.boundsMax + glm::vec3(r);
    // The particle radius in box units differs per face pair when the box is scaled unevenly.
    const float lx = 1.f + r * s.rowLen[0], ly = 1.f + r * s.rowLen[1], lz = 1.f + r * s.rowLen[2];
    const float limits[3] = {lx, ly, lz};
    const float hd = 0.5f * dt;
    float* px = at(px_);
    float* py = at(py_);
    float* pz = at(pz_);
    float* vx = at(vx_);
    float* vy = at(vy_);
    float* vz = at(vz_);
    float* life = at(life_);
    const float* startLife = at(startLife_);
    std::uint8_t* hitFlag = at(hitFlag_);
    const float keep = 1.f - collision.dampen, lifeLoss = collision.lifetimeLoss;
    alignas(64) std::uint8_t cand[kBlock];
    std::uint32_t idx[kBlock];
    alignas(64) float g[6][kBlock];
    alignas(64) float tEnter[kBlock], sign[kBlock];
    alignas(64) std::int32_t face[kBlock], state[kBlock];
    alignas(64) float nrm[3][kBlock], point[3][kBlock];
    for (std::size_t b = 0; b * kBlock < n; ++b) {
        if (!blockTouches(&blockBox_[b * 6], mn, mx)) continue;
        const std::size_t i0 = b * kBlock, len = std::min(n - i0, kBlock);
        // Candidates: the box of the particle's path in box coordinates meets the (radius-grown)
        // box. Exact for paths along an axis, conservative otherwise; the exact test follows.
        kernels::pathCandidates(len, s.m, s.t, limits, hd, px + i0, py + i0, pz + i0, vx + i0, vy + i0,
                                vz + i0, life + i0, cand);
        // The exact test and the bounce run without branches on the candidates not hit yet,
        // gathered into short arrays padded to whole vectors with the last one; only the
        // results are taken one by one.
        const std::uint64_t mask = candidateMask(cand, hitFlag + i0, len);
        if (mask == 0) continue;
        std::size_t m = 0;
        for (std::uint64_t rest = mask; rest != 0; rest &= rest - 1)
            idx[m++] = static_cast<std::uint32_t>(std::countr_zero(rest));
        const std::size_t lanes = (m + 7) / 8 * 8;
        for (std::size_t j = m; j < lanes; ++j)
            idx[j] = idx[m - 1];
        for (std::size_t j = 0; j < lanes; ++j) {
            const std::size_t i = i0 + idx[j];
            g[0][j] = px[i];
            g[1][j] = py[i];
            g[2][j] = pz[i];
            g[3][j] = vx[i];
            g[4][j] = vy[i];
            g[5][j] = vz[i];
        }
        kernels::slabEntry(lanes, s.m, s.t, limits, dt, g[0], g[1], g[2], g[3], g[4], g[5], tEnter, face,
                           sign, state);
        // Particles that started inside keep their gathered values: pushOut reads the arrays.
        kernels::bounceHits(lanes, s.normal, collision.bounce, keep, dt, tEnter, face, sign, g[0], g[1], g[2],
                            g[3], g[4], g[5], nrm[0], nrm[1], nrm[2], point[0], point[1], point[2]);
        for (std::size_t j = 0; j < m; ++j) {
            if (state[j] != 1) continue;
            const std::size_t i = i0 + idx[j];
            px[i] = g[0][j];
            py[i] = g[1][j];
            pz[i] = g[2][j];
            vx[i] = g[3][j];
            vy[i] = g[4][j];
            vz[i] = g[5][j];
            life[i] -= startLife[i] * lifeLoss;
            hitFlag[i] = 1;
        }
        // The reports in particle order.
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t i = i0 + idx[j];
            if (state[j] == 1) {
                hits_.push_back({static_cast<std::uint32_t>(i),
                                 s.collider,
                                 {point[0][j], point[1][j], point[2][j]},
                                 {nrm[0][j], nrm[1][j], nrm[2][j]},
                                 {g[3][j], g[4][j], g[5][j]}});
            } else if (state[j] == 2) {
                pushOut(i, s, limits);
            }
        }
    }
}

void ParticleEmitter::pushOut(std::size_t i, const ParticleShape& s, const float* lim) {
    // The path started inside (the particle was emitted or moved there): out through the
    // nearest face, if it is still inside at the end of the step.
    const float p1[3] = {at(px_)[i], at(py_)[i], at(pz_)[i]};
    float u1[3];
    for (int a = 0; a < 3; ++a) {
        const float* r = s.m + a * 3;
        u1[a] = r[0] * p1[0] + r[1] * p1[1] + r[2] * p1[2] + s.t[a];
        if (!(std::fabs(u1[a]) <= lim[a])) return;
    }
    int face = 0;
    float sign = 1.f, best = kInfinity;
    for (int a = 0; a < 3; ++a) {
        const float d = (lim[a] - std::fabs(u1[a])) * s.invRowLen[a];
        if (d < best) {
            best = d;
            face = a;
            sign = u1[a] < 0.f ? -1.f : 1.f;
        }
    }
    applyHit(i, s, face, sign, best);
}

// A particle that started inside, put back on the surface `back` along the face's normal.
void ParticleEmitter::applyHit(std::size_t i, const ParticleShape& s, int face, float sign, float back) {
    const float p1[3] = {at(px_)[i], at(py_)[i], at(pz_)[i]};
    float v[3] = {at(vx_)[i], at(vy_)[i], at(vz_)[i]};
    const float n[3] = {s.normal[face * 3] * sign, s.normal[face * 3 + 1] * sign,
                        s.normal[face * 3 + 2] * sign};
    float point[3];
    for (int a = 0; a < 3; ++a)
        point[a] = p1[a] + n[a] * back;
    const float vn = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
    if (vn < 0.f) {
        // Tangential part kept, normal part reversed and scaled by bounce, all damped.
        const float keep = 1.f - collision.dampen;
        for (int a = 0; a < 3; ++a)
            v[a] = (v[a] - n[a] * vn * (1.f + collision.bounce)) * keep;
    }
    at(px_)[i] = point[0] + n[0] * kSkin;
    at(py_)[i] = point[1] + n[1] * kSkin;
    at(pz_)[i] = point[2] + n[2] * kSkin;
    at(vx_)[i] = v[0];
    at(vy_)[i] = v[1];
    at(vz_)[i] = v[2];
    at(life_)[i] -= at(startLife_)[i] * collision.lifetimeLoss;
    at(hitFlag_)[i] = 1;
    ParticleCollisionEvent& ev = hits_.emplace_back();
    ev.particle = static_cast<std::uint32_t>(i);
    ev.collider = s.collider;
    ev.point = {point[0], point[1], point[2]};
    ev.normal = {n[0], n[1], n[2]};
    ev.velocity = {v[0], v[1], v[2]};
}

void ParticleEmitter::unwatch() {
    std::fill_n(watched_.data(), (count_ + kBlock - 1) / kBlock, std::uint8_t{0});
}

void ParticleEmitter::watch(const ParticleShape& s, int slot) {
    if (!s.valid) return;
    const std::size_t n = count_;
    const std::uint32_t bit = 1u << slot;
    for (std::size_t b = 0; b * kBlock < n; ++b) {
        if (!blockTouches(&blockBox_[b * 6], s.boundsMin, s.boundsMax)) continue;
        const std::size_t i0 = b * kBlock, len = std::min(kBlock, n - i0);
        if (!watched_[b]) {
            watched_[b] = 1;
            std::fill_n(at(insideNow_) + i0, len, 0u);
        }
        kernels::inside(len, s.m, s.t, bit, at(px_) + i0, at(py_) + i0, at(pz_) + i0, at(life_) + i0,
                        at(insideNow_) + i0);
    }
}

void ParticleEmitter::collectEntering() {
    const std::size_t n = count_;
    std::uint8_t* flag = at(hitFlag_); // collisions are done with it for this frame
    kernels::enteredBlocks(n, at(inside_), at(insideNow_), watched_.data(), flag);
    for (std::size_t b = 0; b * kBlock < n; ++b) {
        const std::size_t i0 = b * kBlock, len = std::min(kBlock, n - i0);
        if (!watched_[b] || !anyFlag(flag + i0, len)) continue;
        for (std::size_t k = 0; k < len; ++k) {
            if (flag[i0 + k]) entering_.push_back(static_cast<std::uint32_t>(i0 + k));
        }
    }
}

void ParticleEmitter::removeDead() {
    entering_.clear();
    const std::size_t n = count_;
    const float* life = at(life_);
    std::size_t firstDead = n, lastDead = 0;
    kernels::deadRange(n, life, firstDead, lastDead);
    if (firstDead == n) return;
    // Stable both ways, so blocks stay compact in space; whichever side has fewer particles to
    // move moves. Particles of equal lifetime die at the front, which then costs nothing.
    if (n - firstDead <= lastDead) {
        std::size_t out = firstDead, i = firstDead;
        while (i < n) {
            while (i < n && !(life[i] > 0.f))
                ++i;
            const std::size_t start = i;
            while (i < n && life[i] > 0.f)
                ++i;
            moveParticles(base_ + start, base_ + out, i - start);
            out += i - start;
        }
        count_ = out;
    } else {
        std::size_t end = lastDead + 1, i = lastDead + 1;
        while (i > 0) {
            while (i > 0 && !(life[i - 1] > 0.f))
                --i;
            const std::size_t stop = i;
            while (i > 0 && life[i - 1] > 0.f)
                --i;
            moveParticles(base_ + i, base_ + end - (stop - i), stop - i);
            end -= stop - i;
        }
        // [end, lastDead] now holds the survivors before the last dead one, in order.
        base_ += end;
        count_ = n - end;
    }
}

} // namespace sb
