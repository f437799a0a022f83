#include "look/Confetti.h"

#include "look/Shapes.h"

#include <algorithm>
#include <cmath>

namespace sb::look {

namespace {
constexpr std::array<std::uint32_t, 5> kColours{0xFFC107, 0x35C759, 0xE91E63, 0x29B6F6, 0xFFFFFF};
constexpr float kDrag = 2.2f;    // per second: the paper slows quickly
constexpr float kGravity = 3.f;  // units per second squared, light paper
constexpr float kTerminal = 1.f; // the falling speed it settles to
} // namespace

void Confetti::burst(glm::vec3 origin, glm::vec2 direction, float spread, int count, float speed, double now,
                     std::uint32_t seed) {
    // Pieces whose time is up make room first, so bursts never grow the list without end.
    std::erase_if(pieces_, [now](const Piece& p) { return now - p.born > kLifetime; });
    // Pieces fading away under a panel go; the new burst is seen whole.
    if (fadeEnd_ >= 0.0) {
        pieces_.clear();
        fadeEnd_ = -1.0;
    }
    const float base = std::atan2(direction.y, direction.x);
    for (int i = 0; i < count; ++i) {
        const auto k = seed + static_cast<std::uint32_t>(i) * 7U;
        const float a = base + (hash01(k) - 0.5f) * spread;
        const float v = speed * (0.45f + 0.55f * hash01(k + 1U));
        pieces_.push_back({origin + glm::vec3(0, 0, -0.3f - hash01(k + 2U) * 0.5f),
                           glm::vec3(std::cos(a) * v, std::sin(a) * v, 0.f), 4.f + hash01(k + 3U) * 8.f,
                           hash01(k + 4U) * 6.28f, 0.06f + hash01(k + 5U) * 0.05f, now,
                           static_cast<std::uint8_t>(i % static_cast<int>(kColours.size()))});
    }
}

bool Confetti::active(double now) const {
    return std::any_of(pieces_.begin(), pieces_.end(),
                       [now](const Piece& p) { return now - p.born <= kLifetime; });
}

void Confetti::paint(Renderer& r, double now) {
    for (auto& t : tris_)
        t.clear();
    for (const Piece& p : pieces_) {
        const auto t = static_cast<float>(now - p.born);
        if (t < 0.f || t > static_cast<float>(kLifetime)) continue;
        // Speed decays with drag; gravity pulls to a slow terminal fall.
        const float decay = (1.f - std::exp(-kDrag * t)) / kDrag;
        const glm::vec3 pos = p.p0 + p.v0 * decay +
                              glm::vec3(std::sin(t * 3.f + p.phase) * 0.08f,
                                        -kTerminal * t - (kGravity / kDrag - kTerminal) * (t - decay), 0.f);
        float fade = std::clamp((static_cast<float>(kLifetime) - t) / 0.4f, 0.f, 1.f);
        if (fadeEnd_ >= 0.0)
            fade = std::min(fade, std::clamp(static_cast<float>((fadeEnd_ - now) / fadeSeconds_), 0.f, 1.f));
        const float s = p.size * fade;
        if (s <= 0.001f) continue;
        // A flutter: the piece turns in the screen's plane and flips about its own axis.
        const float turn = p.phase + p.spin * t * 0.5f;
        const float flip = std::cos(p.phase + p.spin * t);
        const glm::vec3 u = glm::vec3(std::cos(turn), std::sin(turn), 0.f) * s;
        const glm::vec3 w = glm::vec3(-std::sin(turn), std::cos(turn), 0.f) * (s * 0.6f * flip);
        // Paper catches the light on either side: the normal always faces the camera.
        const glm::vec3 n{0.f, 0.3f, -1.f};
        const MeshVertex a{pos - u - w, n}, b{pos + u - w, n}, c{pos + u + w, n}, d{pos - u + w, n};
        tris_[p.colour].insert(tris_[p.colour].end(), {a, b, c, a, c, d});
    }
    for (std::size_t i = 0; i < kColours.size(); ++i)
        r.mesh(tris_[i], Color::rgb(kColours[i]));
}

} // namespace sb::look
