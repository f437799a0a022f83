/*
 * Draws the stage's props from plain boxes and ring meshes, sized from a prop's collider or, for
 * the portal exit and the multiplier plate, from its transform. propPainters ties a tag to its
 * painter and passes on the renderer, theme, time and a shared vertex buffer. Painters that build
 * a mesh clear that buffer, fill it through appendRings and hand it to the renderer before using
 * it again. Movement comes from the time passed in or the object's own pose, so no animation state
 * is kept here. The camera looks along +z, so a smaller z is nearer to the viewer.
 */
#include "look/PropArt.h"

#include "core/TagName.h"
#include "look/Shapes.h"
#include "play/BonusKinds.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace sb::look {

namespace {
constexpr float kPi = 3.14159265f;
constexpr Color kPipe = Color::rgb(0x78909C);
constexpr Color kPipeCollar = Color::rgb(0x546E7A);
constexpr Color kPipeInside = Color::rgb(0x263238);
constexpr Color kPortalRim = Color::rgb(0x8E24AA);
constexpr Color kPortalGlow = Color::rgb(0xE040FB);
constexpr Color kPortalCore = Color::rgb(0x1A0B2E);
constexpr Color kSteel = Color::rgb(0xCFD8DC);
constexpr Color kSteelEdge = Color::rgb(0xFFFFFF);
constexpr Color kKnifeHandle = Color::rgb(0xB71C1C);
constexpr Color kGear = Color::rgb(0xFFA000);
constexpr Color kGearHub = Color::rgb(0x5D4037);
constexpr Color kBelt = Color::rgb(0x37474F);
constexpr Color kBeltMark = Color::rgb(0xFFD54F);
constexpr Color kRoller = Color::rgb(0x90A4AE);
constexpr Color kFanBody = Color::rgb(0x0288D1);
constexpr Color kFanBlade = Color::rgb(0xE1F5FE);
constexpr Color kAir = Color::rgb(0xB3E5FC);
constexpr Color kSpring = Color::rgb(0x9E9E9E);
constexpr Color kPad = Color::rgb(0xE53935);
constexpr Color kWedge = Color::rgb(0x43A047);
constexpr Color kWedgeEdge = Color::rgb(0xA5D6A7);
constexpr Color kFunnel = Color::rgb(0xF4511E);
constexpr Color kFunnelRim = Color::rgb(0xBF360C);
constexpr Color kGold = Color::rgb(0xFFCA28);
constexpr Color kGoldRim = Color::rgb(0xFF8F00);
constexpr Color kGoldShine = Color::rgb(0xFFF59D);
constexpr Color kPlate = Color::rgb(0x263238);
// A candy picks its colour by a remainder over this array's size, so adding an entry recolours
// candies that are already placed.
constexpr std::array<std::uint32_t, 5> kCandies{0xE91E63, 0x29B6F6, 0x66BB6A, 0xFFCA28, 0xAB47BC};

// A portal's mouth in its frame: a glowing rim, a dark core and a ring that pulses inwards.
void portalMouth(Renderer& r, const glm::mat4& m, float time) {
    // The sizes are fractions of the frame m, so the mouth stretches with the portal.
    r.box(within(m, {0, 0, 0}, {1.f, 1.f, 0.4f}), kPortalRim);
    r.box(within(m, {0, 0, -0.05f}, {0.88f, 0.62f, 0.4f}), kPortalCore);
    const float pulse = 0.5f + 0.5f * std::sin(time * 6.f);
    // k swings between 0.35 and 0.8. At its widest the glow is 0.744 by 0.556, still inside the
    // dark core of 0.88 by 0.62.
    const float k = 0.35f + 0.45f * (1.f - pulse);
    r.box(within(m, {0, 0, -0.06f}, {0.88f * k + 0.04f, 0.62f * k + 0.06f, 0.38f}), kPortalGlow);
    // Covers the middle of the glow box, so that a thin frame is left: 0.02 at either side and
    // 0.03 above and below.
    r.box(within(m, {0, 0, -0.07f}, {0.88f * k, 0.62f * k, 0.38f}), kPortalCore);
}
} // namespace

// Joins neighbouring rings into a wall of triangles and adds them to `out` without clearing it, so
// a caller that wants a fresh mesh clears it first. Ring w is the half-width along x and d the
// half-depth along z. There is no top cap: a shape that should look closed must shrink its last
// ring to almost nothing. Ten rings of 24 segments give 9 * 24 * 6 = 1296 vertices.
void appendRings(std::vector<MeshVertex>& out, const Ring* rings, std::size_t count, int segments,
                 bool capBottom) {
    auto point = [&](const Ring& ring, int i) {
        const float a = static_cast<float>(i) / static_cast<float>(segments) * 2.f * kPi;
        const glm::vec3 p = ring.c + glm::vec3(std::cos(a) * ring.w, 0.f, std::sin(a) * ring.d);
        // The normal of an ellipse leans to its flatter side, hence the division by the half-axes:
        // at 45 degrees with w 1 and d 0.5 it is about (0.45, 0, 0.89). The lower limit keeps the
        // division finite for a ring shrunk to a point. There is no y part, so slopes are lit like
        // upright walls.
        const glm::vec3 n = glm::normalize(
            glm::vec3(std::cos(a) / std::max(ring.w, 1e-3f), 0.f, std::sin(a) / std::max(ring.d, 1e-3f)));
        return MeshVertex{p, n};
    };
    // Written as k + 1 < count because count - 1 would wrap round for an empty list; with no ring
    // or a single one no wall is made.
    for (std::size_t k = 0; k + 1 < count; ++k) {
        for (int i = 0; i < segments; ++i) {
            const MeshVertex a = point(rings[k], i), b = point(rings[k], i + 1),
                             c = point(rings[k + 1], i + 1), d = point(rings[k + 1], i);
            // Two triangles per quad, sharing the diagonal from a to c.
            out.insert(out.end(), {a, b, c, a, c, d});
        }
    }
    // A fan from the first ring's centre, with normals pointing down, so the first ring has to be
    // the lowest.
    if (capBottom && count > 0) {
        const MeshVertex bottom{rings[0].c, {0, -1, 0}};
        for (int i = 0; i < segments; ++i)
            out.insert(out.end(), {bottom, point(rings[0], i), point(rings[0], i + 1)});
    }
}

// The ground reaches down past the bottom of any screen, so no sky shows under it.
void paintGround(Renderer& r, GameObject& ground, const Theme& theme) {
    const BoxCollider* c = solidBox(ground);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    // The axes of the world box are half extents, so the centre plus the upright one is the
    // surface the props stand on.
    const float top = b.center.y + std::abs(b.axis[1].y);
    const float halfW = std::abs(b.axis[0].x), halfD = std::abs(b.axis[2].z);
    constexpr float kDepth = 40.f;
    // Centred half its depth below the surface, so the drawn top matches the collider's: with top
    // at 0 it spans -40 to 0.
    r.box(flat({b.center.x, top - kDepth * 0.5f, b.center.z}, {halfW * 2.f, kDepth, halfD * 2.f}),
          theme.ground);
    // Half the strip's height below the top, so its upper edge is flush with the surface, and set
    // on the front face where the camera sees it.
    r.box(flat({b.center.x, top - 0.06f, b.center.z - halfD}, {halfW * 2.f, 0.12f, 0.02f}), theme.groundEdge);
    r.box(flat({b.center.x, top - 0.55f, b.center.z - halfD}, {halfW * 2.f, 0.04f, 0.02f}), theme.groundEdge);
}

// A pipe section: the collider is its inside; collars at both ends, a dark opening on top.
void paintPipe(Renderer& r, GameObject& pipe) {
    const BoxCollider* c = anyBox(pipe);
    if (!c) return;
    const glm::mat4 m = boxModel(c->worldBox());
    // Offsets and sizes are fractions of the collider, so the collars grow with the pipe: one 2
    // units tall has collars 0.28 high.
    r.box(within(m, {0, 0, 0.3f}, {1.f, 1.f, 0.3f}), kPipeInside);
    r.box(within(m, {0, 0, -0.1f}, {0.92f, 1.f, 0.6f}), kPipe);
    r.box(within(m, {-0.28f, 0, -0.42f}, {0.08f, 1.f, 0.02f}), Color::rgb(0xB0BEC5)); // highlight
    // The collar is 8 percent wider than the collider, so it stands out 4 percent on either side.
    r.box(within(m, {0, 0.44f, -0.1f}, {1.08f, 0.14f, 0.7f}), kPipeCollar);
    r.box(within(m, {0, -0.44f, -0.1f}, {1.08f, 0.14f, 0.7f}), kPipeCollar);
    // Spans 0.50 to 0.54 in the frame and so shows just above the upper collar, which ends at
    // 0.51.
    r.box(within(m, {0, 0.52f, -0.1f}, {0.8f, 0.04f, 0.5f}), kPipeInside); // the opening
}

void paintPortal(Renderer& r, GameObject& entrance, float time) {
    const BoxCollider* c = anyBox(entrance);
    if (!c) return;
    // The mouth takes the collider's full frame, so resizing the trigger resizes the picture.
    portalMouth(r, boxModel(c->worldBox()), time);
}

// The exit has no collider: it is drawn as the entrance's twin, across its own up axis.
void paintPortalExit(Renderer& r, GameObject& exit, float time) {
    // The scale is applied in the exit's own space, so its rotation and any scale it has carry
    // over to the mouth.
    const glm::mat4 m = glm::scale(exit.transform().localToWorldMatrix(), {0.9f, 0.3f, 0.5f});
    // Half a second shifts the pulse by 3 radians, nearly half a cycle, so the exit's ring shrinks
    // while the entrance's grows.
    portalMouth(r, m, time + 0.5f);
}

// A heap over the pile's solid box: wide at the foot, rounded to a crest, with coarse grains.
void paintSandPile(Renderer& r, GameObject& pile, const Theme& theme, std::vector<MeshVertex>& scratch) {
    const BoxCollider* c = solidBox(pile);
    // The solid box gives the heap its shape; another box is used when the pile has no solid one.
    if (!c) c = anyBox(pile);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    const float halfW = std::abs(b.axis[0].x), halfH = std::abs(b.axis[1].y), halfD = std::abs(b.axis[2].z);
    const glm::vec3 foot{b.center.x, b.center.y - halfH, b.center.z};
    std::array<Ring, 10> rings{};
    for (std::size_t k = 0; k < rings.size(); ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(rings.size() - 1);
        // The power keeps the sides wide until near the crest: halfway up the spread is still
        // 0.73, and at the top it is 0.
        const float spread = std::pow(std::max(0.f, 1.f - t), 0.45f);
        // The added 0.01 keeps the top ring from collapsing to a point, yet it is small enough to
        // look closed without a cap.
        rings[k] = {foot + glm::vec3(0, t * halfH * 2.f, 0), halfW * 1.04f * spread + 0.01f,
                    halfD * 0.8f * spread + 0.01f};
    }
    scratch.clear();
    appendRings(scratch, rings.data(), rings.size(), 24, false);
    r.mesh(scratch, theme.pileSand);
    // Grains on the front of the heap, fixed by the pile's place so they do not crawl.
    const auto seed = static_cast<std::uint32_t>(std::lround(foot.x * 97.f + foot.y * 31.f) * 2654435761U);
    // Steps of 3 give the grains hash inputs of their own, so the two numbers drawn for one grain
    // are not shared with the next.
    for (std::uint32_t i = 0; i < 14; ++i) {
        const float u = hash01(seed + i * 3U) * 1.6f - 0.8f, v = hash01(seed + i * 3U + 1U) * 0.75f;
        const float spread = std::pow(std::max(0.f, 1.f - v), 0.45f);
        // Drops a grain that would float beside the heap, so fewer than 14 may show. At v 0.75 the
        // spread is 0.54, so a grain with u at 0.6 is left out.
        if (std::abs(u) > spread * 0.9f) continue;
        // Solves the ring's ellipse for its front side at this u, which places the grain on the
        // curved surface; the 0.01 taken off below lifts it clear of the sand.
        const float z =
            foot.z - halfD * 0.8f * spread * std::sqrt(std::max(0.f, 1.f - u * u / (spread * spread)));
        const Color col = (i % 2 == 0) ? theme.pileGrain : theme.pileLight;
        r.box(flat({foot.x + u * halfW, foot.y + v * halfH * 2.f, z - 0.01f}, {0.05f, 0.05f, 0.01f}, u), col);
    }
}

// A toothed wheel in the screen's plane, turning with the gear's own rotation.
void paintGear(Renderer& r, GameObject& gear) {
    const BoxCollider* c = anyBox(gear);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    // The box turns with the gear, so lengths are used here; single components would make the
    // wheel swell and shrink as it turns.
    const float radius = std::max(glm::length(b.axis[1]), glm::length(b.axis[0]));
    const glm::quat q = gear.transform().rotation();
    // The gear turns about its local x axis; seen from the front that is a turn of the wheel.
    const float angle = 2.f * std::atan2(q.x, q.w);
    const glm::vec3 at = b.center;
    constexpr int kTeeth = 10;
    for (int i = 0; i < kTeeth; ++i) {
        // Ten teeth stand 36 degrees apart. Their centres lie at 0.9 of the radius and they are
        // 0.36 long, so the tips reach 1.08.
        const float a = angle + static_cast<float>(i) * 2.f * kPi / kTeeth;
        const glm::vec3 p = at + glm::vec3(std::cos(a), std::sin(a), 0.f) * radius * 0.9f;
        r.box(flat(p, {radius * 0.36f, radius * 0.34f, radius}, a), kGear);
    }
    // A square looks the same after 90 degrees, so three of them 30 degrees apart pass for a round
    // disc.
    for (int k = 0; k < 3; ++k)
        r.box(flat(at, {radius * 1.62f, radius * 1.62f, radius * 1.1f},
                   angle + static_cast<float>(k) * kPi / 6.f),
              kGear);
    // The disc's front face is 0.55 of the radius from the centre, so 0.56 puts the hub just
    // before it.
    r.box(
        flat(at + glm::vec3(0, 0, -radius * 0.56f), {radius * 0.6f, radius * 0.6f, 0.02f}, angle + kPi / 4.f),
        kGearHub);
    // Four marks beside the hub's flat sides; they share the wheel's angle and so turn with it.
    for (int k = 0; k < 4; ++k) {
        const float a = angle + static_cast<float>(k) * kPi / 2.f + kPi / 4.f;
        r.box(flat(at + glm::vec3(std::cos(a), std::sin(a), 0.f) * radius * 0.55f +
                       glm::vec3(0, 0, -radius * 0.56f),
                   {radius * 0.22f, radius * 0.22f, 0.02f}, a),
              Color::rgb(0xC67C00));
    }
}

// A blade over the trigger box with its point towards the bag and a handle behind it.
void paintFixedKnife(Renderer& r, GameObject& knife, bool pointsRight) {
    const BoxCollider* c = anyBox(knife);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    // The lower limit keeps a very flat trigger visible as a blade.
    const float halfW = std::abs(b.axis[0].x), halfH = std::max(std::abs(b.axis[1].y), 0.03f);
    const float dir = pointsRight ? 1.f : -1.f;
    const glm::vec3 at = b.center;
    // With dir 1 the blade runs from the back end of the box to 0.76 of its half-width, where the
    // point takes over; dir -1 mirrors this.
    r.box(flat(at + glm::vec3(-dir * halfW * 0.12f, 0, 0), {halfW * 1.76f, halfH * 2.f, 0.06f}), kSteel);
    r.box(flat(at + glm::vec3(-dir * halfW * 0.12f, -halfH * 0.8f, -0.035f),
               {halfW * 1.76f, halfH * 0.4f, 0.01f}),
          kSteelEdge);
    // The point: a square turned 45 degrees, half of it past the blade's end.
    const float s = halfH * 1.42f;
    // 1.42 is about the square root of 2, so the turned square's corners meet the blade's upper
    // and lower edges. It is slightly thinner than the blade, which hides the half that overlaps.
    r.box(flat(at + glm::vec3(dir * (halfW * 0.76f), 0, 0), {s, s, 0.058f}, kPi / 4.f), kSteel);
    // The handle has a fixed length of 0.26 and starts where the box ends, so it lies outside the
    // trigger.
    r.box(flat(at + glm::vec3(-dir * (halfW + 0.13f), 0, 0), {0.26f, halfH * 2.4f, 0.09f}), kKnifeHandle);
    r.box(flat(at + glm::vec3(-dir * (halfW * 0.98f), 0, 0), {0.04f, halfH * 3.4f, 0.1f}),
          Color::rgb(0x455A64));
}

// A wrapped sweet: a round body in a colour of its own, twisted wrapper ends either side.
void paintCandy(Renderer& r, GameObject& candy, std::vector<MeshVertex>& scratch) {
    const BoxCollider* c = anyBox(candy);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    const float radius = std::abs(b.axis[1].y) * 0.75f;
    const glm::vec3 at = b.center;
    // The colour follows from the place, so a candy at rest keeps it from frame to frame. At (1,
    // 2) the key is 13 * 7 + 26 * 3 = 169, which leaves 4 and picks the last colour. A negative
    // sum wraps to a large unsigned number and still gives a valid index.
    const auto key = static_cast<std::uint32_t>(std::lround(at.x * 13.f) * 7 + std::lround(at.y * 13.f) * 3);
    const Color col = Color::rgb(kCandies[key % kCandies.size()]);
    std::array<Ring, 9> rings{};
    for (std::size_t k = 0; k < rings.size(); ++k) {
        // t runs from -1 at the bottom to 1 at the top, and the half-width follows a circle: at t
        // 0.5 it is 0.87 of the radius.
        const float t = static_cast<float>(k) / static_cast<float>(rings.size() - 1) * 2.f - 1.f;
        const float w = radius * std::sqrt(std::max(0.f, 1.f - t * t)) + 0.002f;
        rings[k] = {at + glm::vec3(0, t * radius, 0), w * 1.15f, w};
    }
    scratch.clear();
    appendRings(scratch, rings.data(), rings.size(), 16, false);
    r.mesh(scratch, col);
    // Turned by 45 degrees, the squares reach inwards to about 0.88 of the radius, inside the
    // body's 1.15, so no gap shows between sweet and wrapper.
    for (float side : {-1.f, 1.f}) {
        const glm::vec3 p = at + glm::vec3(side * radius * 1.45f, 0, 0);
        r.box(flat(p, {radius * 0.8f, radius * 0.8f, radius * 0.5f}, kPi / 4.f), col);
    }
    // Translucent and drawn last, just in front of the body's curve at that spot.
    r.box(flat(at + glm::vec3(-radius * 0.3f, radius * 0.35f, -radius * 0.95f),
               {radius * 0.35f, radius * 0.2f, 0.01f}, 0.5f),
          Color{1.f, 1.f, 1.f, 0.8f});
}

namespace {
// Which way a conveyor or a fan works: along its right axis, as the stream reads it.
float facing(const GameObject& go) {
    // A right axis that is exactly upright has x at 0 and counts as facing right.
    return go.transform().right().x < 0.f ? -1.f : 1.f;
}
} // namespace

// A dark belt over the box with rollers at its ends and yellow chevrons running the way it
// carries.
void paintConveyor(Renderer& r, GameObject& conveyor, float time) {
    const BoxCollider* c = anyBox(conveyor);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    // Adding the x parts of both axes gives the half-width that a tilted box covers on screen.
    const float halfW = std::abs(b.axis[0].x) + std::abs(b.axis[1].x),
                halfH = std::max(std::abs(b.axis[1].y), 0.05f);
    const float dir = facing(conveyor);
    const glm::vec3 at = b.center;
    r.box(flat(at, {halfW * 2.f, halfH * 2.f, 0.3f}), kBelt);
    // Square ends make the turning visible; a round roller in one colour would seem to stand
    // still.
    for (float side : {-1.f, 1.f})
        r.box(flat(at + glm::vec3(side * halfW, 0, -0.02f), {halfH * 2.4f, halfH * 2.4f, 0.3f},
                   time * dir * 4.f),
              kRoller);
    constexpr int kMarks = 5;
    const float spacing = halfW * 2.f / kMarks;
    // The shift starts again after one spacing, when the marks stand where their neighbours began,
    // so the loop has no visible jump.
    const float shift = std::fmod(time * 1.2f, spacing);
    for (int i = 0; i < kMarks; ++i) {
        const float x = -halfW + spacing * (static_cast<float>(i) + 0.5f) + dir * shift;
        // A mark that leaves one end comes back at the other. With a half-width of 1 the marks are
        // 0.4 apart, and the last one, at 0.8, moves by 0.3 to 1.1 and is drawn at -0.9.
        const float wrapped = x > halfW ? x - halfW * 2.f : x < -halfW ? x + halfW * 2.f : x;
        const glm::vec3 p = at + glm::vec3(wrapped, 0, -0.16f);
        // Two bars with opposite tilts meet at the end the belt runs towards; dir flips the offset
        // and the tilts together, so the arrow turns round as a whole.
        r.box(flat(p + glm::vec3(-dir * 0.04f, halfH * 0.35f, 0), {0.16f, 0.04f, 0.01f}, dir * -0.6f),
              kBeltMark);
        r.box(flat(p + glm::vec3(-dir * 0.04f, -halfH * 0.35f, 0), {0.16f, 0.04f, 0.01f}, dir * 0.6f),
              kBeltMark);
    }
}

// A round housing with turning blades, and streaks of air leaving the way it blows.
void paintFan(Renderer& r, GameObject& fan, float time) {
    const BoxCollider* c = anyBox(fan);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    // Both axes count in both directions, so a fan turned by 90 degrees gets its width and height
    // swapped as it should.
    const float halfW = std::abs(b.axis[0].x) + std::abs(b.axis[1].x);
    const float halfH = std::abs(b.axis[0].y) + std::abs(b.axis[1].y);
    const float dir = facing(fan);
    // Limits the housing of a tall fan; the streaks still spread over the full height.
    const float radius = std::min(halfH, 0.45f);
    // The housing sits at the end of the box the air comes from, which leaves the rest for the
    // streaks.
    const glm::vec3 hub = b.center + glm::vec3(-dir * (halfW - radius * 0.6f), 0, -0.1f);
    r.box(flat(hub, {radius * 1.3f, radius * 2.1f, 0.3f}), kFanBody);
    // A bar through the hub makes two blades, so three bars 60 degrees apart look like six.
    for (int k = 0; k < 3; ++k)
        r.box(flat(hub + glm::vec3(0, 0, -0.16f), {radius * 1.7f, radius * 0.3f, 0.02f},
                   time * 9.f + static_cast<float>(k) * kPi / 3.f),
              kFanBlade);
    for (int i = 0; i < 4; ++i) {
        // The four streaks are a quarter of a cycle apart, so they do not start together.
        const float t = std::fmod(time * 1.5f + static_cast<float>(i) * 0.25f, 1.f);
        const float y = (static_cast<float>(i) - 1.5f) * halfH * 0.45f;
        // From the front of the housing to the far end of the box: with halfW 2, radius 0.4 and
        // dir 1, x goes from -1.44 to 2.
        const float x = -dir * (halfW - radius * 1.4f) + dir * t * (halfW * 2.f - radius * 1.4f);
        Color air = kAir;
        // The streak has faded to nothing when t reaches 1, which hides its jump back to the
        // start.
        air.a = 0.8f * (1.f - t);
        r.box(flat(b.center + glm::vec3(x, y, -0.12f), {0.3f, 0.035f, 0.01f}), air);
    }
}

// A red pad on a grey spring that squeezes and springs back.
void paintBouncer(Renderer& r, GameObject& bouncer, float time) {
    const BoxCollider* c = anyBox(bouncer);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    const float halfW = std::abs(b.axis[0].x), halfH = std::max(std::abs(b.axis[1].y), 0.1f);
    const glm::vec3 foot = b.center - glm::vec3(0, halfH, 0);
    // Swings between 0.7 and 1 with time alone; being hit by sand plays no part here.
    const float squeeze = 0.85f + 0.15f * std::sin(time * 5.f);
    r.box(flat(foot + glm::vec3(0, 0.04f, 0), {halfW * 2.f, 0.08f, 0.3f}), kSpring);
    constexpr int kCoils = 4;
    // With a half-height of 0.5 the spring stands between 0.49 and 0.7 tall. The coils and the pad
    // are placed from this one value, so they move together.
    const float rise = halfH * 1.4f * squeeze;
    for (int i = 0; i < kCoils; ++i) {
        const float y = 0.08f + rise * (static_cast<float>(i) + 0.5f) / kCoils;
        // Neighbouring coils tilt opposite ways, which reads as a zigzag spring.
        r.box(flat(foot + glm::vec3(0, y, -0.02f), {halfW * 1.2f, 0.035f, 0.2f}, i % 2 == 0 ? 0.25f : -0.25f),
              kSpring);
    }
    // The pad is 0.12 thick, so raising its centre by 0.06 rests its underside on the end of the
    // spring.
    r.box(flat(foot + glm::vec3(0, 0.08f + rise + 0.06f, -0.04f), {halfW * 2.1f, 0.12f, 0.34f}), kPad);
}

// A green wedge pointing up into the stream: the sand parts to both sides of its peak.
void paintSplitter(Renderer& r, GameObject& splitter) {
    const BoxCollider* c = anyBox(splitter);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    const float halfW = std::abs(b.axis[0].x), halfH = std::max(std::abs(b.axis[1].y), 0.1f);
    const glm::vec3 at = b.center;
    // The angle and length of a side from a lower corner to the peak, half the width across and
    // the full height up. With halfW 1 and halfH 0.5 that is 45 degrees and 1.41.
    const float slope = std::atan2(halfH * 2.f, halfW);
    const float side = std::hypot(halfW, halfH * 2.f);
    for (float s : {-1.f, 1.f}) {
        const glm::vec3 mid = at + glm::vec3(s * halfW * 0.5f, 0, 0);
        // The sign of s mirrors the tilt, so both sides rise towards the middle.
        r.box(flat(mid, {side, 0.1f, 0.3f}, -s * slope), kWedge);
        r.box(flat(mid + glm::vec3(0, 0.03f, -0.16f), {side * 0.9f, 0.02f, 0.01f}, -s * slope), kWedgeEdge);
    }
    // Raised by half its thickness, so the base bar ends level with the bottom of the box.
    r.box(flat(at - glm::vec3(0, halfH - 0.03f, 0), {halfW * 2.f, 0.06f, 0.3f}), kWedge);
}

// An orange funnel over its trigger: its walls run from the top corners down to a spout a
// fifth of its width under the middle, where the gathered sand drops out.
void paintFunnel(Renderer& r, GameObject& funnel) {
    const BoxCollider* c = anyBox(funnel);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    const float halfW = std::abs(b.axis[0].x), halfH = std::max(std::abs(b.axis[1].y), 0.1f);
    const glm::vec3 at = b.center;
    // The minimum keeps the two spout walls, each 0.07 thick, from closing up on a narrow funnel.
    const float spout = std::max(halfW * 0.2f, 0.08f);
    // The sloping walls take 1.4 of the half-height and leave 0.6 for the spout.
    const float wallTop = at.y + halfH, wallBottom = at.y - halfH * 0.4f;
    for (float s : {-1.f, 1.f}) {
        const glm::vec2 top{at.x + s * halfW, wallTop}, bottom{at.x + s * spout, wallBottom};
        const glm::vec2 d = top - bottom;
        const glm::vec3 mid{(top.x + bottom.x) * 0.5f, (top.y + bottom.y) * 0.5f, at.z};
        const float angle = std::atan2(d.y, d.x);
        // The extra 0.06 of length makes the wall overlap the rim and the spout, so no gap opens
        // at the corners.
        r.box(flat(mid, {glm::length(d) + 0.06f, 0.08f, 0.4f}, angle), kFunnel);
        r.box(flat(mid + glm::vec3(0, 0, -0.21f), {glm::length(d), 0.03f, 0.01f}, angle), kFunnelRim);
    }
    // The spout: two short walls down to the trigger's bottom.
    const float spoutH = wallBottom - (at.y - halfH);
    // Centred half the spout's length below the slopes, so the walls end at the bottom of the
    // trigger: a half-height of 0.5 gives walls 0.3 long.
    for (float s : {-1.f, 1.f})
        r.box(flat({at.x + s * spout, wallBottom - spoutH * 0.5f, at.z}, {0.07f, spoutH, 0.4f}), kFunnel);
    r.box(flat({at.x, wallTop, at.z - 0.21f}, {halfW * 2.f + 0.08f, 0.05f, 0.01f}), kFunnelRim);
}

namespace {
// A disc facing the camera (-z), `half` thick.
void disc(std::vector<MeshVertex>& out, glm::vec3 at, float radius, float half) {
    // The rings are stacked along y and widened like the chords of a circle, so the round outline
    // faces the camera. The depth stays at `half`, which is how far the disc reaches in front of
    // and behind its centre.
    std::array<Ring, 11> rings{};
    for (std::size_t k = 0; k < rings.size(); ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(rings.size() - 1) * 2.f - 1.f;
        rings[k] = {at + glm::vec3(0, t * radius, 0), radius * std::sqrt(std::max(0.f, 1.f - t * t)) + 0.002f,
                    half};
    }
    appendRings(out, rings.data(), rings.size(), 18, false);
}

// One digit 0-9 in seven bars, `h` tall, centred at `at`, in the plane facing the camera.
void digit(Renderer& r, glm::vec3 at, int d, float h, Color c) {
    // Bars a (top), b (top right), c (bottom right), d (bottom), e (bottom left), f (top left), g.
    static constexpr std::array<std::uint8_t, 10> kBars{0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                        0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // The bars' width and thickness follow from the height, so a digit keeps its proportions at
    // any size.
    const float w = h * 0.55f, t = h * 0.16f;
    // Clamping keeps the table index valid for a number outside 0 to 9.
    const std::uint8_t bars = kBars[static_cast<std::size_t>(std::clamp(d, 0, 9))];
    const glm::vec3 across{w, t, 0.04f}, down{t, h * 0.5f, 0.04f};
    const std::array<std::pair<glm::vec3, glm::vec3>, 7> place{{
        {{0, h * 0.5f - t * 0.5f, 0}, across},
        {{w * 0.5f - t * 0.5f, h * 0.25f, 0}, down},
        {{w * 0.5f - t * 0.5f, -h * 0.25f, 0}, down},
        {{0, -h * 0.5f + t * 0.5f, 0}, across},
        {{-w * 0.5f + t * 0.5f, -h * 0.25f, 0}, down},
        {{-w * 0.5f + t * 0.5f, h * 0.25f, 0}, down},
        {{0, 0, 0}, across},
    }};
    // Bit i switches the bar at place[i], so the order of that list has to stay a to g.
    for (std::size_t i = 0; i < place.size(); ++i)
        if (bars & (1U << i)) r.box(flat(at + place[i].first, place[i].second), c);
}
} // namespace

// A gold coin: a rim, a brighter face in front of it and a shine across it.
void paintCoin(Renderer& r, GameObject& coin, std::vector<MeshVertex>& scratch) {
    const BoxCollider* c = anyBox(coin);
    if (!c) return;
    const OrientedBox b = c->worldBox();
    // The larger half extent is taken, so a coin turned about its upright axis does not become
    // narrower.
    const float radius = std::max(std::abs(b.axis[1].y), std::abs(b.axis[0].x));
    const glm::vec3 at = b.center;
    scratch.clear();
    disc(scratch, at, radius, 0.05f);
    r.mesh(scratch, kGoldRim);
    // Without this clear the rim would be drawn a second time in the colour of the face.
    scratch.clear();
    // The face's front lies at -0.07 and the rim's at -0.05, so the smaller disc shows with the
    // rim around it.
    disc(scratch, at - glm::vec3(0, 0, 0.04f), radius * 0.78f, 0.03f);
    r.mesh(scratch, kGold);
    r.box(flat(at + glm::vec3(-radius * 0.2f, radius * 0.2f, -0.08f), {radius * 0.18f, radius * 0.7f, 0.01f},
               -kPi / 5.f),
          kGoldShine);
}

// A dark plate with "xN" in gold: what the bucket under it pays.
void paintMultiplier(Renderer& r, GameObject& plate) {
    const BonusMultiplier* m = plate.getComponent<BonusMultiplier>();
    // A plate without the component reads x1, and the clamp keeps the number to the two digits
    // there is room for.
    const int factor = m ? std::clamp(m->factor, 0, 99) : 1;
    const glm::vec3 at = plate.transform().position();
    const float h = 0.34f;
    const bool two = factor >= 10;
    const float width = two ? 1.15f : 0.85f;
    // The plate that was chosen gets the brighter ink.
    const Color ink = m && m->chosen() ? kGoldShine : kGold;
    r.box(flat(at, {width, 0.56f, 0.06f}), kPlate);
    const glm::vec3 front = at - glm::vec3(0, 0, 0.06f);
    const float xAt = -width * 0.5f + 0.2f;
    // Two bars crossing at 45 degrees either way form the "x", set 0.2 in from the plate's left
    // edge.
    for (float s : {-1.f, 1.f})
        r.box(flat(front + glm::vec3(xAt, -0.04f, 0), {0.24f, 0.06f, 0.04f}, s * kPi / 4.f), ink);
    if (two) {
        // A factor of 25 gives 25 / 10 = 2 here and 25 % 10 = 5 in the next line, 0.26 further
        // right.
        digit(r, front + glm::vec3(0.12f, 0, 0), factor / 10, h, ink);
        digit(r, front + glm::vec3(0.38f, 0, 0), factor % 10, h, ink);
    } else {
        digit(r, front + glm::vec3(0.14f, 0, 0), factor, h, ink);
    }
}

// Built at the first call and kept for the rest of the program, so callers may hold on to the
// reference. The lambdas capture nothing; what changes from frame to frame comes in through
// PropPaint. A new prop needs an entry here under its tag.
const PropPainters& propPainters() {
    static const PropPainters painters{
        {TagName::Ground, [](const PropPaint& p, GameObject& go) { paintGround(p.r, go, p.theme); }},
        {TagName::Pipe, [](const PropPaint& p, GameObject& go) { paintPipe(p.r, go); }},
        {TagName::Portal, [](const PropPaint& p, GameObject& go) { paintPortal(p.r, go, p.time); }},
        {TagName::PortalExit, [](const PropPaint& p, GameObject& go) { paintPortalExit(p.r, go, p.time); }},
        {TagName::SandPile,
         [](const PropPaint& p, GameObject& go) { paintSandPile(p.r, go, p.theme, p.scratch); }},
        {TagName::Gear, [](const PropPaint& p, GameObject& go) { paintGear(p.r, go); }},
        {TagName::Candy, [](const PropPaint& p, GameObject& go) { paintCandy(p.r, go, p.scratch); }},
        {TagName::LeftFixedKnife, [](const PropPaint& p, GameObject& go) { paintFixedKnife(p.r, go, true); }},
        {TagName::RightFixedKnife,
         [](const PropPaint& p, GameObject& go) { paintFixedKnife(p.r, go, false); }},
        {TagName::Conveyor, [](const PropPaint& p, GameObject& go) { paintConveyor(p.r, go, p.time); }},
        {TagName::Fan, [](const PropPaint& p, GameObject& go) { paintFan(p.r, go, p.time); }},
        {TagName::Bouncer, [](const PropPaint& p, GameObject& go) { paintBouncer(p.r, go, p.time); }},
        {TagName::Splitter, [](const PropPaint& p, GameObject& go) { paintSplitter(p.r, go); }},
        {TagName::Funnel, [](const PropPaint& p, GameObject& go) { paintFunnel(p.r, go); }},
        {TagName::Coin, [](const PropPaint& p, GameObject& go) { paintCoin(p.r, go, p.scratch); }},
        {TagName::Multiplier, [](const PropPaint& p, GameObject& go) { paintMultiplier(p.r, go); }},
    };
    return painters;
}

} // namespace sb::look
