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
// Flags particles that are in a slot now that they were not in before; the old state becomes
// the new one.
SB_KERNEL void entered(std::size_t n, std::uint32_t* __restrict was, const std::uint32_t* __restrict now,
                       std::uint8_t* __restrict flag) {
    for (std::size_t i = 0; i < n; ++i) {
        flag[i] = static_cast<std::uint8_t>((now[i] & ~was[i]) != 0);
        was[i] = now[i];
    }
}
// Where each gathered particle's path enters the box: state 1 with the entry time (0..1 of
// the frame), face and side; 2 when it started inside; 0 when it misses. No branches.
SB_KERNEL void slabEntry(std::size_t n, const float* __restrict m, const float* __restrict t,
                         const float* __restrict lim, float dt, const float* __restrict px,
                         const float* __restrict py, const float* __restrict pz, const float* __restrict vx,
                         const float* __restrict vy, const float* __restrict vz, float* __restrict tEnterOut,
                         std::int32_t* __restrict faceOut, float* __restrict signOut,
                         std::uint8_t* __restrict stateOut) {
    const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
                m8 = m[8];
    const float t0 = t[0], t1 = t[1], t2 = t[2], l0 = lim[0], l1 = lim[1], l2 = lim[2];
    for (std::size_t i = 0; i < n; ++i) {
        const float x = px[i], y = py[i], z = pz[i];
        const float ux = m0 * x + m1 * y + m2 * z + t0, dux = (m0 * vx[i] + m1 * vy[i] + m2 * vz[i]) * dt;
        const float uy = m3 * x + m4 * y + m5 * z + t1, duy = (m3 * vx[i] + m4 * vy[i] + m5 * vz[i]) * dt;
        const float uz = m6 * x + m7 * y + m8 * z + t2, duz = (m6 * vx[i] + m7 * vy[i] + m8 * vz[i]) * dt;
        const float ax = ux - dux, ay = uy - duy, az = uz - duz; // start of the path
        // Entry and exit times per slab; a zero step gives (-inf, inf) inside the slab, a miss outside.
        float e0[3], e1[3], sg[3];
        int out = 0;
        const float u0s[3] = {ax, ay, az}, dus[3] = {dux, duy, duz}, ls[3] = {l0, l1, l2};
        for (int k = 0; k < 3; ++k) {
            const bool flat = dus[k] == 0.f;
            const float inv = 1.f / (flat ? 1.f : dus[k]);
            const float ea = (-ls[k] - u0s[k]) * inv, eb = (ls[k] - u0s[k]) * inv;
            e0[k] = flat ? -kInfinity : minf(ea, eb);
            e1[k] = flat ? kInfinity : maxf(ea, eb);
            sg[k] = ea > eb ? 1.f : -1.f;
            out |= static_cast<int>(flat) & static_cast<int>(std::fabs(u0s[k]) > ls[k]);
        }
        const int in0 = static_cast<int>(std::fabs(ax) <= l0) & static_cast<int>(std::fabs(ay) <= l1) &
                        static_cast<int>(std::fabs(az) <= l2);
        // The latest entry, in axis order (a later axis wins a tie), no earlier than the frame start.
        const int laterX = static_cast<int>(e0[0] >= 0.f);
        float tEnter = laterX ? e0[0] : 0.f;
        int face = laterX ? 0 : -1;
        float side = laterX ? sg[0] : 0.f;
        const int laterY = static_cast<int>(e0[1] >= tEnter);
        tEnter = laterY ? e0[1] : tEnter;
        face = laterY ? 1 : face;
        side = laterY ? sg[1] : side;
        const int laterZ = static_cast<int>(e0[2] >= tEnter);
        tEnter = laterZ ? e0[2] : tEnter;
        face = laterZ ? 2 : face;
        side = laterZ ? sg[2] : side;
        const float tExit = minf(minf(1.f, e1[0]), minf(e1[1], e1[2]));
        const int ok = (out ^ 1) & static_cast<int>(tEnter <= tExit) & static_cast<int>(face >= 0);
        stateOut[i] = static_cast<std::uint8_t>(in0 ? 2 : ok);
        tEnterOut[i] = tEnter;
        faceOut[i] = face < 0 ? 0 : face;
        signOut[i] = side;
    }
}

SB_KERNEL bool anyDead(std::size_t n, const float* __restrict life) {
    int dead = 0;
    for (std::size_t i = 0; i < n; ++i)
        dead |= !(life[i] > 0.f);
    return dead != 0;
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
    for (std::size_t k = 0; k < n; ++k) {
        glm::vec3 d = w;
        if (spread > 0.f) {
            const float c = 1.f - rnd.value() * (1.f - cosMax);
            const float s = std::sqrt(std::max(0.f, 1.f - c * c));
            const float phi = rnd.value() * glm::two_pi<float>();
            d = w * c + (u * std::cos(phi) + v * std::sin(phi)) * s;
        }
        const glm::vec3 vel = d * startSpeed;
        // Spread over the frame so that a stream does not come out in clumps; the age still
        // counts from the end of this frame.
        const float tau = n > 1 ? dt * (static_cast<float>(n - k) - 0.5f) / static_cast<float>(n) : dt * 0.5f;
        const glm::vec3 pos = origin + vel * tau;
        const std::size_t i = count_++;
        at(px_)[i] = pos.x;
        at(py_)[i] = pos.y;
        at(pz_)[i] = pos.z;
        at(vx_)[i] = vel.x;
        at(vy_)[i] = vel.y;
        at(vz_)[i] = vel.z;
        at(life_)[i] = startLifetime;
        at(startLife_)[i] = startLifetime;
        at(size_)[i] = startSize;
        at(color_)[i] = colour;
        at(inside_)[i] = 0;
    }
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
        kernels::integrate(len, dt, g.x * dt, g.y * dt, g.z * dt, at(px_) + i0, at(py_) + i0, at(pz_) + i0,
                           at(vx_) + i0, at(vy_) + i0, at(vz_) + i0, at(life_) + i0);
        kernels::blockBox(len, dt, at(px_) + i0, at(py_) + i0, at(pz_) + i0, at(vx_) + i0, at(vy_) + i0,
                          at(vz_) + i0, &blockBox_[b * 6]);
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
    const float* px = at(px_);
    const float* py = at(py_);
    const float* pz = at(pz_);
    const float* vx = at(vx_);
    const float* vy = at(vy_);
    const float* vz = at(vz_);
    const float* life = at(life_);
    alignas(64) std::uint8_t cand[kBlock];
    std::uint32_t idx[kBlock];
    alignas(64) float g[6][kBlock];
    alignas(64) float tEnter[kBlock], sign[kBlock];
    alignas(64) std::int32_t face[kBlock];
    alignas(64) std::uint8_t state[kBlock];
    for (std::size_t b = 0; b * kBlock < n; ++b) {
        if (!blockTouches(&blockBox_[b * 6], mn, mx)) continue;
        const std::size_t i0 = b * kBlock, len = std::min(n - i0, kBlock);
        // Candidates: the box of the particle's path in box coordinates meets the (radius-grown)
        // box. Exact for paths along an axis, conservative otherwise; the exact test follows.
        kernels::pathCandidates(len, s.m, s.t, limits, hd, px + i0, py + i0, pz + i0, vx + i0, vy + i0,
                                vz + i0, life + i0, cand);
        if (!anyFlag(cand, len)) continue;
        // The exact test runs without branches on the candidates gathered into short arrays;
        // only the hits themselves are handled one by one.
        const std::uint8_t* hit = at(hitFlag_) + i0;
        std::size_t m = 0;
        for (std::size_t k = 0; k < len; ++k) {
            idx[m] = static_cast<std::uint32_t>(k);
            m += static_cast<std::size_t>(cand[k] & (hit[k] ^ 1u));
        }
        if (m == 0) continue;
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t i = i0 + idx[j];
            g[0][j] = px[i];
            g[1][j] = py[i];
            g[2][j] = pz[i];
            g[3][j] = vx[i];
            g[4][j] = vy[i];
            g[5][j] = vz[i];
        }
        kernels::slabEntry(m, s.m, s.t, limits, dt, g[0], g[1], g[2], g[3], g[4], g[5], tEnter, face, sign,
                           state);
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t i = i0 + idx[j];
            if (state[j] == 1) {
                applyHit(i, s, face[j], sign[j], dt * (1.f - tEnter[j]), true);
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
    applyHit(i, s, face, sign, best, false);
}

void ParticleEmitter::applyHit(std::size_t i, const ParticleShape& s, int face, float sign, float back,
                               bool along) {
    const float p1[3] = {at(px_)[i], at(py_)[i], at(pz_)[i]};
    float v[3] = {at(vx_)[i], at(vy_)[i], at(vz_)[i]};
    const float n[3] = {s.normal[face * 3] * sign, s.normal[face * 3 + 1] * sign,
                        s.normal[face * 3 + 2] * sign};
    float point[3];
    for (int a = 0; a < 3; ++a)
        point[a] = along ? p1[a] - v[a] * back : p1[a] + n[a] * back;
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

void ParticleEmitter::watch(const ParticleShape& s, int slot) {
    if (!s.valid) return;
    const std::size_t n = count_;
    const std::uint32_t bit = 1u << slot;
    for (std::size_t b = 0; b * kBlock < n; ++b) {
        if (!blockTouches(&blockBox_[b * 6], s.boundsMin, s.boundsMax)) continue;
        const std::size_t i0 = b * kBlock;
        kernels::inside(std::min(kBlock, n - i0), s.m, s.t, bit, at(px_) + i0, at(py_) + i0, at(pz_) + i0,
                        at(life_) + i0, at(insideNow_) + i0);
    }
}

void ParticleEmitter::collectEntering() {
    const std::size_t n = count_;
    std::uint8_t* flag = at(hitFlag_); // collisions are done with it for this frame
    kernels::entered(n, at(inside_), at(insideNow_), flag);
    for (std::size_t b = 0; b * kBlock < n; ++b) {
        const std::size_t i0 = b * kBlock, len = std::min(kBlock, n - i0);
        if (!anyFlag(flag + i0, len)) continue;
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
    for (std::size_t b = 0; b * kBlock < n; ++b) {
        const std::size_t i0 = b * kBlock, len = std::min(kBlock, n - i0);
        if (!kernels::anyDead(len, life + i0)) continue;
        for (std::size_t k = 0; k < len; ++k) {
            if (!(life[i0 + k] > 0.f)) {
                firstDead = std::min(firstDead, i0 + k);
                lastDead = i0 + k;
            }
        }
    }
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
