/*
 * Picks how a named sprite is drawn and, for the icon ones, paints the picture in code as RGBA
 * bytes. An icon starts as a transparent float canvas; signed-distance shapes are filled onto it
 * or cut out of it one after another, and the result is converted to bytes at the end. Order
 * matters throughout: a later fill covers earlier ones, and a cut removes all that has been
 * painted there so far but nothing painted afterwards. Knife and sand icons take their colours
 * from the shared skin functions, with the skin number read from the end of the name.
 */
#include "look/Sprites.h"

#include "look/Skins.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>

namespace sb {

// Names that match nothing here become Icon, even ones paintIcon has no picture for; those end up
// as its plain rounded square. An empty name is a plain rectangle.
SpriteShape GameSprites::shape(std::string_view name) const {
    if (name.empty()) return SpriteShape::Rect;
    if (name == "rounded" || name == "band") return SpriteShape::Rounded;
    if (name == "pill" || name == "gauge" || name == "gauge_bg" || name == "bar") return SpriteShape::Pill;
    if (name == "dot") return SpriteShape::Circle;
    if (name == "switch_on") return SpriteShape::SwitchOn;
    if (name == "switch_off") return SpriteShape::SwitchOff;
    return SpriteShape::Icon;
}

namespace {

using Sdf = std::function<float(glm::vec2)>; // signed distance in pixels, negative inside

// Straight-alpha painter with anti-aliased edges from signed distances.
class Painter {
public:
    // Four floats per pixel, all zero, so the canvas starts fully transparent.
    Painter() : px_(static_cast<std::size_t>(kIconSize * kIconSize) * 4, 0.f) {}

    // Draws one colour over what is already there. Colour is stored unmultiplied by alpha, so
    // blending has to weight both colours by their alpha and divide by the new alpha.
    void fill(const Sdf& d, Color c) {
        for (int y = 0; y < kIconSize; ++y) {
            for (int x = 0; x < kIconSize; ++x) {
                // Sampled at the pixel's centre, the distance becomes coverage over a one-pixel
                // band: 0.5 inside or deeper gives 1, exactly on the edge 0.5, and 0.5 outside
                // gives 0. This holds only while shapes return true pixel distances; a scaled
                // distance would blur or sharpen the edge.
                const float cov = std::clamp(0.5f - d({x + 0.5f, y + 0.5f}), 0.f, 1.f) * c.a;
                if (cov <= 0.f) continue;
                float* p = &px_[(static_cast<std::size_t>(y) * kIconSize + x) * 4];
                // Half coverage on an empty pixel gives alpha 0.5 with the full source colour, so
                // edges get no dark fringe. On an opaque pixel it gives alpha 1 and an even mix of
                // the two colours.
                const float outA = cov + p[3] * (1.f - cov);
                const float src[3] = {c.r, c.g, c.b};
                for (int k = 0; k < 3; ++k)
                    p[k] = outA > 0.f ? (src[k] * cov + p[k] * p[3] * (1.f - cov)) / outA : 0.f;
                p[3] = outA;
            }
        }
    }
    // Removes what lies inside d.
    void cut(const Sdf& d) {
        for (int y = 0; y < kIconSize; ++y)
            for (int x = 0; x < kIconSize; ++x) {
                const float cov = std::clamp(0.5f - d({x + 0.5f, y + 0.5f}), 0.f, 1.f);
                // Only alpha shrinks and the colour stays behind. That is harmless to later fills,
                // because they weight the old colour by this alpha.
                px_[(static_cast<std::size_t>(y) * kIconSize + x) * 4 + 3] *= 1.f - cov;
            }
    }
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(px_.size());
        // Adding 0.5 rounds to nearest instead of truncating: 0.5 becomes 127.5 + 0.5 = 128. Rows
        // run from the top down, four bytes per pixel in RGBA order.
        for (std::size_t i = 0; i < px_.size(); ++i)
            out[i] = static_cast<std::uint8_t>(std::clamp(px_[i], 0.f, 1.f) * 255.f + 0.5f);
        return out;
    }

private:
    std::vector<float> px_;
};

// Shapes, in icon pixels with y down.
Sdf circle(glm::vec2 c, float r) {
    return [=](glm::vec2 p) { return glm::length(p - c) - r; };
}
// `half` is the outer half size with the rounding included, so a larger radius doesn't grow the
// box. Keep the radius within the smaller half, or the sides no longer reach their full extent.
Sdf box(glm::vec2 c, glm::vec2 half, float radius = 0.f, float angle = 0.f) {
    const float ca = std::cos(angle), sa = std::sin(angle);
    return [=](glm::vec2 p) {
        glm::vec2 q = p - c;
        // Turns the point back by `angle` into the box's own axes, which is the same as turning
        // the box forward by it.
        q = {ca * q.x + sa * q.y, -sa * q.x + ca * q.y};
        const glm::vec2 d = glm::abs(q) - half + glm::vec2(radius);
        return glm::length(glm::max(d, glm::vec2(0.f))) + std::min(std::max(d.x, d.y), 0.f) - radius;
    };
}
// A line from a to b with round ends, `r` being half its width. The two ends must differ, since
// the projection divides by the squared length.
Sdf capsule(glm::vec2 a, glm::vec2 b, float r) {
    return [=](glm::vec2 p) {
        const glm::vec2 pa = p - a, ba = b - a;
        const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.f, 1.f);
        return glm::length(pa - ba * h) - r;
    };
}
// Convex polygon, points in any winding.
Sdf polygon(std::vector<glm::vec2> pts) {
    // Keeps the smallest squared distance to an edge and takes one root at the end. The sign
    // starts as outside and flips for each edge that a horizontal ray from the point crosses,
    // which also works for concave outlines such as the star or the gut hook. Needs at least one
    // point, and no two neighbouring points may coincide, as each edge's squared length is a
    // divisor.
    return [pts](glm::vec2 p) {
        float d = glm::dot(p - pts[0], p - pts[0]);
        float s = 1.f;
        // `j` trails `i` by one and starts at the last point, so the first pass handles the
        // closing edge.
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i, ++i) {
            const glm::vec2 e = pts[j] - pts[i], w = p - pts[i];
            const glm::vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.f, 1.f);
            d = std::min(d, glm::dot(b, b));
            const bool c1 = p.y >= pts[i].y, c2 = p.y<pts[j].y, c3 = e.x * w.y> e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}
// `r` is the middle of the band, with half the thickness on each side: radius 46 and thickness 5
// cover 43.5 to 48.5.
Sdf ring(glm::vec2 c, float r, float thickness) {
    return [=](glm::vec2 p) { return std::fabs(glm::length(p - c) - r) - thickness * 0.5f; };
}
// Joining shapes before filling paints them in one pass, so soft edges that overlap are not
// blended twice.
Sdf unite(Sdf a, Sdf b) {
    return [=](glm::vec2 p) { return std::min(a(p), b(p)); };
}

Color grey(float v, float a = 1.f) {
    return {v, v, v, a};
}

// Reads the whole text after the last underscore as a number: "knife_7" gives 7. No underscore, no
// digits, trailing characters or a value too large for int all give the fallback.
int trailingNumber(std::string_view name, int fallback) {
    const auto us = name.rfind('_');
    if (us == std::string_view::npos) return fallback;
    int n = fallback;
    const auto* b = name.data() + us + 1;
    const auto* e = name.data() + name.size();
    auto [p, ec] = std::from_chars(b, e, n);
    return ec == std::errc() && p == e ? n : fallback;
}

// Each knife skin has its own blade, in the icon's knife frame: x along the blade from the
// guard (0) to the tip, y across it, the spine negative and the edge positive.
std::vector<glm::vec2> bladeOutline(int skin) {
    switch (skin) {
    case 1: // dagger: two edges meeting at a centred point
        return {{-8, -11}, {34, -11}, {62, 0}, {34, 11}, {-8, 11}};
    case 2: // cleaver: a tall square blade
        return {{-8, -15}, {50, -15}, {54, -11}, {54, 22}, {-8, 22}};
    case 3: // tanto: an angled chisel tip
        return {{-8, -12}, {56, -12}, {58, -2}, {46, 14}, {-8, 14}};
    case 4: // scimitar: the blade sweeps up to a high tip
        return {{-8, -10}, {18, -12}, {38, -17}, {60, -27}, {54, -8}, {34, 10}, {-8, 14}};
    case 5: { // serrated: teeth along the edge
        // The loop walks back from the tip towards the guard, adding a tooth point at y 21 and a
        // valley at y 12, 3.5 further back. Six teeth start at x 34, 27 and so on down to -1,
        // which leaves room for the closing corner at -8.
        std::vector<glm::vec2> v{{-8, -10}, {44, -10}, {60, -14}, {50, 6}, {40, 12}};
        for (int k = 0; k < 6; ++k) {
            const float x = 34.f - static_cast<float>(k) * 7.f;
            v.push_back({x, 21});
            v.push_back({x - 3.5f, 12});
        }
        v.push_back({-8, 12});
        return v;
    }
    case 6: // stiletto: long and needle thin
        return {{-8, -6}, {58, -4}, {70, 0}, {58, 4}, {-8, 6}};
    case 7: // chef's knife: deep heel, curved belly
        return {{-8, -12}, {46, -12}, {62, -9}, {48, 10}, {24, 21}, {-8, 22}};
    case 8: { // wavy blade
        // The spine runs towards the tip and the edge runs back, so the points form one loop
        // without crossing. Both sides use the same x and mirrored y, so the half width alternates
        // between 10 and 15.
        std::vector<glm::vec2> v;
        for (int k = 0; k <= 6; ++k)
            v.push_back({-8.f + static_cast<float>(k) * 9.f, (k % 2 == 0 ? -10.f : -15.f)});
        v.push_back({64, 0});
        for (int k = 6; k >= 0; --k)
            v.push_back({-8.f + static_cast<float>(k) * 9.f, (k % 2 == 0 ? 10.f : 15.f)});
        return v;
    }
    case 9: // hunting knife with a gut hook in the spine
        return {{-8, -12}, {26, -12}, {34, 1}, {42, -12}, {56, -12}, {66, -2}, {44, 12}, {-8, 16}};
    case 10: // claw: a blade hooked down to its point
        return {{-8, -9}, {22, -11}, {44, -6}, {60, 10}, {50, 12}, {30, 5}, {-8, 10}};
    case 11: // broadsword: wide, with a long point
        return {{-8, -16}, {40, -16}, {66, 0}, {40, 16}, {-8, 16}};
    default: // kitchen knife: straight spine, curved edge
        return {{-8, -12}, {52, -12}, {58, -6}, {30, 14}, {-8, 14}};
    }
}

void paintKnife(Painter& p, int skin, Color blade, Color edge, Color handle) {
    // Diagonal: handle bottom left, tip top right.
    const float a = -0.785398f;
    const glm::vec2 c{64, 64};
    // Turns knife-frame points by -45 degrees about the centre. With y down that points up and
    // right: a tip at (62, 0) lands near (108, 20).
    auto rot = [&](glm::vec2 v) {
        return c + glm::vec2(std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y);
    };
    std::vector<glm::vec2> outline = bladeOutline(skin);
    for (glm::vec2& v : outline)
        v = rot(v);
    p.fill(polygon(outline), blade);
    // The bright bevel along the edge, kept inside the blade.
    const float edgeY = skin == 1 || skin == 6 || skin == 11 ? 0.f : 8.f;
    // Skins 5 and 8 have edgeY 8 and so fail both tests, leaving their uneven edges without a
    // bevel. The skins with edgeY 0 get a thin line down the middle instead.
    if (edgeY > 0.f && skin != 5 && skin != 8)
        p.fill(polygon({rot({-8, edgeY}), rot({28, edgeY}), rot({26, edgeY + 5}), rot({-8, edgeY + 5})}),
               edge);
    else if (edgeY == 0.f)
        p.fill(capsule(rot({-4, 0}), rot({skin == 6 ? 52.f : 40.f, 0}), 1.6f), edge);
    if (skin == 2) p.cut(circle(rot({40, -6}), 4.5f)); // the cleaver's hanging hole
    // Guard, handle and pommel: a cross guard for the daggers and swords, a ring for the claw.
    const bool cross = skin == 1 || skin == 8 || skin == 11;
    // A box takes its centre already rotated and needs the same angle again for its own sides.
    p.fill(box(rot({-12, 1}), cross ? glm::vec2(4, 27) : glm::vec2(3, 17), 2, a), grey(0.45f));
    const float handleLen = skin == 6 ? 16.f : (skin == 2 || skin == 7 ? 22.f : 20.f);
    // Centred one half length behind -14, the handle always starts at -14 and ends at -14 - 2 *
    // handleLen, which is -54 for the usual 20. The pommel and ring below are placed from that
    // same end.
    p.fill(box(rot({-14 - handleLen, 1}), {handleLen, skin == 6 ? 7.f : 9.f}, 7, a), handle);
    if (skin == 10) {
        p.fill(ring(rot({-14 - 2 * handleLen - 6, 1}), 8, 5), grey(0.45f));
    } else if (cross) {
        p.fill(circle(rot({-14 - 2 * handleLen, 1}), 7), grey(0.45f));
    }
    // Drawn last so the rivets stay on top. The shortest handle ends at -46, so the rivet at -42
    // still fits on it.
    p.fill(circle(rot({-26, 1}), 2.5f), grey(0.85f));
    p.fill(circle(rot({-42, 1}), 2.5f), grey(0.85f));
}

// Uses grains[0] for the heap and grains[1] and [2] for the base and speckles, so the palette must
// have at least three colours.
void paintSand(Painter& p, const SandPalette& pal) {
    p.fill(polygon({{14, 104}, {40, 56}, {64, 40}, {88, 56}, {114, 104}}), pal.grains[0]);
    p.fill(box({64, 104}, {52, 6}, 6), pal.grains[1]);
    // A fixed seed and wrapping unsigned arithmetic give the same speckles on every call.
    std::uint32_t s = 12345;
    for (int i = 0; i < 70; ++i) {
        s = s * 1664525u + 1013904223u;
        const float x = 20.f + static_cast<float>(s % 88);
        s = s * 1664525u + 1013904223u;
        const float y = 50.f + static_cast<float>(s % 56);
        const float top = 40.f + std::fabs(x - 64.f) * 0.9f;
        // Drops grains that would stick out above the heap's slope. At x 24 the limit is 40 + 36 =
        // 76, so a grain needs y 80 or more.
        if (y < top + 4.f) continue;
        p.fill(circle({x, y}, 2.5f), pal.grains[1 + i % 2]);
    }
}

} // namespace

// Coordinates are plain pixels around a centre of (64, 64) and do not scale with kIconSize, so
// changing that size means reworking the shapes.
std::vector<std::uint8_t> GameSprites::paintIcon(std::string_view name) const {
    Painter p;
    const Color white = Color::white();
    if (name == "coin") {
        p.fill(circle({64, 64}, 58), white);
        p.fill(ring({64, 64}, 46, 5), grey(0.78f));
        p.fill(box({64, 64}, {9, 26}, 6), grey(0.82f));
    } else if (name == "gear") {
        // Each bar passes through the centre and sticks out at both ends, so four bars 45 degrees
        // apart make eight teeth.
        for (int i = 0; i < 4; ++i)
            p.fill(box({64, 64}, {11, 58}, 4, static_cast<float>(i) * 0.7854f), white);
        p.fill(circle({64, 64}, 40), white);
        p.cut(circle({64, 64}, 17));
    } else if (name == "hand") {
        p.fill(capsule({60, 20}, {60, 70}, 11), white);
        p.fill(box({70, 88}, {30, 28}, 16), white);
        p.fill(capsule({80, 64}, {80, 74}, 9), grey(0.9f));
        p.fill(capsule({96, 68}, {96, 78}, 8), grey(0.9f));
        p.fill(capsule({40, 80}, {30, 64}, 8), white);
    } else if (name == "heart") {
        p.fill(unite(circle({44, 50}, 26), circle({84, 50}, 26)), white);
        p.fill(polygon({{20, 60}, {108, 60}, {64, 110}}), white);
    } else if (name == "knife") {
        // Blade and edge share one colour here, so the bevel doesn't show.
        paintKnife(p, 0, white, white, grey(0.55f));
    } else if (name.rfind("knife_", 0) == 0) {
        // "knife_new" has no number and is given skin 1 directly; other names without a valid
        // number fall back to skin 0.
        const int skin = name == "knife_new" ? 1 : trailingNumber(name, 0);
        paintKnife(p, skin, knifeBladeColor(skin), white, knifeHandleColor(skin));
    } else if (name.rfind("sand_", 0) == 0) {
        paintSand(p, sandPalette(trailingNumber(name, 100)));
    } else if (name == "play") {
        p.fill(polygon({{34, 20}, {108, 64}, {34, 108}}), white);
    } else if (name == "chevron_left" || name == "chevron_right") {
        // `d` mirrors the arrow: at 1 the point is at x 48 with its arms ending at 80, at -1 the
        // reverse.
        const float d = name == "chevron_left" ? 1.f : -1.f;
        p.fill(capsule({64 + 16 * d, 30}, {64 - 16 * d, 64}, 11), white);
        p.fill(capsule({64 - 16 * d, 64}, {64 + 16 * d, 98}, 11), white);
    } else if (name == "refresh") {
        p.fill(ring({64, 64}, 40, 14), white);
        // Opens a gap in the ring before the arrowhead is filled; cutting afterwards would take
        // part of the arrowhead too.
        p.cut(polygon({{64, 64}, {128, 0}, {128, 40}}));
        p.fill(polygon({{84, 6}, {118, 30}, {82, 52}}), white);
    } else if (name == "tick" || name == "check" || name == "ItemEquipped") {
        // The disc goes down first so that the tick lies over it; the other two names get the bare
        // tick.
        if (name == "ItemEquipped") p.fill(circle({64, 64}, 58), Color::rgb(0x35C759));
        p.fill(capsule({32, 66}, {54, 88}, 10), white);
        p.fill(capsule({54, 88}, {98, 40}, 10), white);
    } else if (name == "chest") {
        p.fill(box({64, 80}, {50, 32}, 6), Color::rgb(0x8D6538));
        p.fill(box({64, 42}, {50, 16}, 10), Color::rgb(0xB98B55));
        p.fill(box({64, 58}, {52, 5}, 2), Color::rgb(0xFFC107));
        p.fill(box({64, 64}, {10, 12}, 3), Color::rgb(0xFFC107));
    } else if (name == "bag_sad") {
        p.fill(box({64, 72}, {42, 46}, 22), white);
        p.fill(box({64, 22}, {18, 8}, 4), grey(0.75f));
        p.fill(circle({48, 64}, 6), grey(0.2f));
        p.fill(circle({80, 64}, 6), grey(0.2f));
        // With y down, the ends at 100 sit lower than the middle at 92, which turns the mouth
        // down.
        p.fill(capsule({46, 100}, {64, 92}, 3.5f), grey(0.2f));
        p.fill(capsule({64, 92}, {82, 100}, 3.5f), grey(0.2f));
    } else if (name == "locked") {
        p.fill(ring({64, 50}, 24, 10), grey(0.6f));
        p.fill(box({64, 82}, {36, 28}, 8), grey(0.6f));
        p.fill(circle({64, 78}, 7), grey(0.3f));
    } else if (name == "key") {
        p.fill(ring({40, 64}, 18, 10), white);
        p.fill(box({80, 64}, {34, 6}), white);
        p.fill(box({104, 76}, {5, 10}), white);
        p.fill(box({90, 74}, {4, 8}), white);
    } else if (name == "bg_peak") {
        // A mountain for backdrops, and its snow cap (drawn over it in another tint).
        p.fill(polygon({{0, 127}, {64, 6}, {127, 127}}), white);
    } else if (name == "bg_peak_cap") {
        p.fill(polygon({{44, 44}, {64, 6}, {84, 44}, {72, 38}, {64, 48}, {56, 38}}), white);
    } else if (name == "bucket") {
        // The HUD's gauge labels: a bucket with sand in it, and a tied sack.
        p.fill(polygon({{18, 44}, {110, 44}, {98, 116}, {30, 116}}), white);
        p.fill(box({64, 42}, {50, 7}, 4), white);
        p.cut(polygon({{28, 56}, {100, 56}, {98, 70}, {30, 70}}));
    } else if (name == "sack") {
        p.fill(box({64, 80}, {40, 40}, 26), white);
        p.fill(polygon({{46, 44}, {82, 44}, {92, 20}, {36, 20}}), white);
        p.cut(box({64, 40}, {22, 3}));
    } else if (name == "flag") {
        p.fill(box({30, 64}, {5, 56}, 3), white);
        p.fill(polygon({{34, 12}, {112, 34}, {34, 58}}), white);
    } else if (name == "star") {
        std::vector<glm::vec2> points;
        for (int i = 0; i < 10; ++i) {
            // Starts straight up and steps 36 degrees, alternating outer radius 60 and inner 25
            // for five points. The centre is at y 68 because a star reaches less far down than up:
            // it spans about 8 to 117.
            const float a = -1.5708f + static_cast<float>(i) * 0.6283f, r = i % 2 == 0 ? 60.f : 25.f;
            points.push_back({64.f + r * std::cos(a), 68.f + r * std::sin(a)});
        }
        p.fill(polygon(points), white);
    } else if (name == "candy") {
        p.fill(circle({64, 64}, 30), white);
        p.fill(polygon({{36, 64}, {8, 38}, {8, 90}}), white);
        p.fill(polygon({{92, 64}, {120, 38}, {120, 90}}), white);
        p.cut(capsule({50, 46}, {78, 82}, 4));
    } else if (name == "ad") {
        p.fill(box({64, 64}, {56, 40}, 12), white);
        p.cut(polygon({{50, 44}, {86, 64}, {50, 84}}));
    } else {
        // Unknown names still give a visible picture, a rounded square from 8 to 120.
        p.fill(box({64, 64}, {56, 56}, 16), white);
    }
    return p.bytes();
}

} // namespace sb
