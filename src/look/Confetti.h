#pragma once

#include "platform/render/Renderer.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace sb::look {

// Paper confetti of the look alone (the game's win effect keeps its own timing): bursts of
// pieces that fly out, slow in the air, flutter and fall, drawn as lit quads in five colours.
class Confetti {
public:
    // `count` pieces from `origin` along `direction` (world x, y) within `spread` radians.
    void burst(glm::vec3 origin, glm::vec2 direction, float spread, int count, float speed, double now,
               std::uint32_t seed);
    void paint(Renderer& r, double now);
    bool active(double now) const;
    void clear() { pieces_.clear(); }
    // Every piece shrinks away over `seconds` from now (a panel comes up over them).
    void fadeOut(double now, double seconds) {
        if (fadeEnd_ < 0.0 || now + seconds < fadeEnd_) {
            fadeEnd_ = now + seconds;
            fadeSeconds_ = seconds;
        }
    }

    static constexpr double kLifetime = 2.4;

private:
    struct Piece {
        glm::vec3 p0, v0;
        float spin, phase, size;
        double born;
        std::uint8_t colour;
    };
    std::vector<Piece> pieces_;
    double fadeEnd_ = -1.0, fadeSeconds_ = 0.25;
    std::array<std::vector<MeshVertex>, 5> tris_;
};

} // namespace sb::look
