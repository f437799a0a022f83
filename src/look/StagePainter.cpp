#include "look/StagePainter.h"

#include "core/LevelManager.h"
#include "core/TagName.h"
#include "core/Worlds.h"
#include "look/PropArt.h"
#include "look/Shapes.h"
#include "look/Skins.h"
#include "look/Theme.h"
#include "platform/anim/SkinnedMesh.h"
#include "platform/camera/Camera.h"
#include "platform/context/EngineContext.h"
#include "platform/particles/ParticleWorld.h"
#include "platform/render/CameraView.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/time/Time.h"
#include "play/BucketController.h"
#include "store/ZenkItemData.h"
#include "store/ZenkPlayer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace sb {

using look::anyBox;
using look::boxModel;
using look::flat;
using look::Ring;
using look::solidBox;
using look::within;

namespace {

constexpr Color kBucket = Color::rgb(0x3F7FD1);
constexpr Color kRim = Color::rgb(0x2C5FA3);
constexpr Color kSlit = Color::rgb(0x3E2A14);
constexpr double kStageFade = 0.45;
constexpr Color kGoal = Color::rgb(0x263238);
constexpr Color kGoalMet = Color::rgb(0x35C759);
constexpr float kGoalFlash = 0.5f; // seconds
constexpr double kFlash = 0.3;
constexpr float kHintSeconds = 3.f;
constexpr float kTrailSeconds = 0.18f;
constexpr float kBurstSeconds = 0.45f;

// Painting changes no hierarchy, so the walk goes over the child lists in place.
template <class F>
void forEachActive(GameObject& go, F& fn) {
    // Returning before the children are visited hides the whole subtree of an inactive or
    // destroyed object.
    if (!go.activeSelf() || go.isDestroyed()) return;
    fn(go);
    const Transform& t = go.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
        forEachActive(t.child(i).gameObject(), fn);
}

// The hidden cut of a tear placed on a bag: the player's knife shows each tear's cut, a fixed
// knife leaves it hidden.
const GameObject* hiddenSlitInBag(const GameObject& tear) {
    const Transform& t = tear.transform();
    if (t.childCount() == 0 || !t.parent()) return nullptr;
    const GameObject& slit = t.child(0).gameObject();
    if (slit.name() != ObjectName::Slit || slit.activeSelf()) return nullptr;
    for (const Transform* p = t.parent(); p; p = p->parent())
        if (p->gameObject().compareTag(TagName::Sandbag)) return &slit;
    return nullptr;
}

// Each skin's blade in play: its length and height against the plain knife's, and a mark of
// its own (the same blades as the store's icons).
struct StageBlade {
    float length, height;
    enum Mark { None, Point, Hole, Teeth, Needle, Waves, Hook } mark;
};
constexpr StageBlade kBlades[12] = {
    {1.f, 1.f, StageBlade::None},      {1.05f, 0.95f, StageBlade::Point}, {0.8f, 1.7f, StageBlade::Hole},
    {1.f, 1.f, StageBlade::None},      {1.05f, 1.1f, StageBlade::None},   {1.f, 1.f, StageBlade::Teeth},
    {1.2f, 0.55f, StageBlade::Needle}, {0.95f, 1.45f, StageBlade::None},  {1.f, 1.05f, StageBlade::Waves},
    {1.f, 1.f, StageBlade::Hook},      {0.85f, 0.95f, StageBlade::None},  {1.15f, 1.3f, StageBlade::Point},
};

void paintKnife(Renderer& r, GameObject& knife, int skin) {
    const glm::mat4 m = knife.transform().localToWorldMatrix();
    const glm::vec3 s = knife.transform().lossyScale();
    // The model's own unit: the knife's length is set by its box, not by its scale.
    const glm::mat4 f = glm::scale(
        m, glm::vec3(1.f / std::max(s.x, 1e-3f), 1.f / std::max(s.y, 1e-3f), 1.f / std::max(s.z, 1e-3f)));
    const Color blade = knifeBladeColor(skin), handle = knifeHandleColor(skin);
    const StageBlade& b = kBlades[static_cast<std::size_t>(skin >= 0 && skin < 12 ? skin : 0)];
    const float len = 0.6f * b.length, hh = 0.12f * b.height, mid = 0.03f + len * 0.5f;
    const Color dark{blade.r * 0.6f, blade.g * 0.6f, blade.b * 0.62f, 1.f};
    r.box(within(f, {0, 0.01f, mid}, {0.03f, hh, len}), blade);
    if (b.mark == StageBlade::Point || b.mark == StageBlade::Needle) {
        // Two edges: a bright line down the middle and a centred point.
        r.box(within(f, {0, 0.01f, mid}, {0.034f, 0.014f, len * 0.9f}), Color::white());
        r.box(glm::scale(glm::rotate(glm::translate(f, {0, 0.01f, 0.03f + len}), 0.785398f, {1, 0, 0}),
                         {0.031f, hh * 0.7f, hh * 0.7f}),
              blade);
    } else {
        r.box(within(f, {0, 0.01f - hh * 0.57f, mid}, {0.034f, 0.022f, len}), Color::white());
        r.box(glm::scale(
                  glm::rotate(glm::translate(f, {0, 0.01f - hh * 0.12f, 0.03f + len}), 0.785398f, {1, 0, 0}),
                  {0.031f, hh * 0.79f, hh * 0.79f}),
              blade);
    }
    switch (b.mark) {
    case StageBlade::Hole:
        r.box(within(f, {0, 0.01f + hh * 0.25f, 0.03f + len * 0.8f}, {0.036f, 0.05f, 0.05f}), dark);
        break;
    case StageBlade::Teeth:
        for (int k = 0; k < 6; ++k)
            r.box(within(f, {0, 0.01f - hh * 0.55f, 0.08f + len * 0.12f * static_cast<float>(k)},
                         {0.036f, 0.03f, 0.03f}),
                  dark);
        break;
    case StageBlade::Waves:
        for (int k = 0; k < 4; ++k)
            r.box(
                within(f, {0, 0.01f, 0.1f + len * 0.2f * static_cast<float>(k)}, {0.036f, hh * 0.9f, 0.03f}),
                dark);
        break;
    case StageBlade::Hook:
        r.box(within(f, {0, 0.01f + hh * 0.45f, 0.03f + len * 0.55f}, {0.036f, 0.04f, 0.06f}), dark);
        break;
    default:
        break;
    }
    const float guard = b.mark == StageBlade::Point || b.mark == StageBlade::Waves ? 0.3f : 0.2f;
    r.box(within(f, {0, 0, 0.02f}, {0.07f, guard, 0.05f}),
          skin == 11 ? Color::rgb(0xFFC107) : Color::rgb(0x455A64));
    r.box(within(f, {0, 0, -0.2f}, {0.07f, 0.11f, 0.4f}), handle);
    r.box(within(f, {0, 0, -0.405f}, {0.08f, 0.12f, 0.03f}), Color::rgb(0x455A64));
}

// Where the blade's point is, in the world.
glm::vec3 knifeTip(const GameObject& knife, int skin) {
    const glm::mat4 m = knife.transform().localToWorldMatrix();
    const glm::vec3 s = knife.transform().lossyScale();
    const glm::mat4 f = glm::scale(
        m, glm::vec3(1.f / std::max(s.x, 1e-3f), 1.f / std::max(s.y, 1e-3f), 1.f / std::max(s.z, 1e-3f)));
    const StageBlade& b = kBlades[static_cast<std::size_t>(skin >= 0 && skin < 12 ? skin : 0)];
    return glm::vec3(f * glm::vec4(0.f, 0.01f, 0.03f + 0.6f * b.length, 1.f));
}

// Finds the skin number in the name of the first active child that matches the prefix plus two
// characters, or gives 0 when none does. Inactive skins are passed over, so switching children is
// enough to change the painted colours.
int activeSkin(const GameObject& knife) {
    const Transform& t = knife.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i) {
        const GameObject& c = t.child(i).gameObject();
        const std::string& n = c.name();
        // The exact length keeps the two reads below inside the name. They take characters 4 and 5
        // as tens and units, which relies on a prefix of four characters and digits after it: '1'
        // and '2' give 12.
        if (n.size() == ObjectName::SkinPrefix.size() + 2 && n.starts_with(ObjectName::SkinPrefix) &&
            c.activeSelf())
            return (n[4] - '0') * 10 + (n[5] - '0');
    }
    return 0;
}

int equippedSandSkin(EngineContext& engine) {
    if (!ZenkPlayer::IsInitialized(engine)) return 0;
    const ZenkItemData* item = ZenkPlayer::Instance(engine).GetEquippedItem(CategoryMain::Particle);
    return item ? item->itemID : 0;
}

// Screen height in view pixels (origin bottom) of a world point.
float screenY(const glm::mat4& viewProj, glm::vec3 p, float viewH) {
    // After the division by w, y runs from -1 at the bottom to 1 at the top. With a view 960 high,
    // -0.5 becomes 0.25 * 960 = 240. A point with w near zero has no usable projection and gives
    // 0.
    const glm::vec4 c = viewProj * glm::vec4(p, 1.f);
    if (std::abs(c.w) < 1e-5f) return 0.f;
    return (c.y / c.w * 0.5f + 0.5f) * viewH;
}

// Cubic ease-out, fast at first and slow at the end: 0.5 gives 1 - 0.125 = 0.875. Input outside 0
// to 1 is clamped.
float ease(float t) {
    t = std::clamp(t, 0.f, 1.f);
    return 1.f - (1.f - t) * (1.f - t) * (1.f - t);
}

} // namespace

LevelManager* StagePainter::levels(EngineContext& engine) {
    if (!levels_.get()) levels_ = CompRef<LevelManager>(engine.world().findObjectOfType<LevelManager>());
    return levels_.get();
}

// A soft sack: elliptic rings through the joints, bottom to top, tied at the neck. Its rings
// stay for the tears' slits, which sit on its face.
// How much of its width a joint shown on screen gives up per second of play at most. A fixed
// knife's twenty tears empty the bag within a few frames while their streams pour for most of a
// second: shown as it is, the bag would snap thin before the sand is seen leaving it. A player's
// cut drains the bag far slower than this.
constexpr float kJointNarrowingPerSecond = 1.4f;

void StagePainter::paintBag(Renderer& r, GameObject& bag, float time) {
    const BoxCollider* box = anyBox(bag);
    const glm::vec3 scale = bag.transform().lossyScale();
    const glm::vec3 size = (box ? box->size : glm::vec3(1.2f, 2.f, 1.f)) * scale;
    scratchRings_.clear();
    const Transform& bt = bag.transform();
    for (std::size_t i = 0; i < bt.childCount(); ++i) {
        const Transform& j = bt.child(i);
        const std::string& n = j.gameObject().name();
        if (n.empty() || n[0] != ObjectName::JointPrefix) continue;
        const float k = shownJoint(j, time);
        scratchRings_.push_back({j.position(), size.x * 0.5f * k, size.z * 0.5f * (0.55f + 0.45f * k)});
    }
    std::sort(scratchRings_.begin(), scratchRings_.end(),
              [](const Ring& a, const Ring& b) { return a.c.y < b.c.y; });
    const glm::vec3 centre = bag.transform().position();
    if (scratchRings_.size() < 2) {
        scratchRings_.clear();
        scratchRings_.push_back({centre - glm::vec3(0, size.y * 0.5f, 0), size.x * 0.5f, size.z * 0.5f});
        scratchRings_.push_back({centre + glm::vec3(0, size.y * 0.5f, 0), size.x * 0.5f, size.z * 0.5f});
    }
    const std::vector<Ring>& rings = scratchRings_;
    // Smooth the outline between joints, round the bottom, gather the top into a neck.
    const std::size_t first = rings_.size();
    const Ring& low = rings.front();
    rings_.push_back({low.c + glm::vec3(0, -0.02f, 0), low.w * 0.35f, low.d * 0.35f});
    rings_.push_back({low.c + glm::vec3(0, 0.04f, 0), low.w * 0.82f, low.d * 0.82f});
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        for (int k = 0; k < 6; ++k) {
            const float t = static_cast<float>(k) / 6.f;
            const Ring& a = rings[i];
            const Ring& b = rings[i + 1];
            const Ring& before = rings[i > 0 ? i - 1 : i];
            const Ring& after = rings[i + 2 < rings.size() ? i + 2 : i + 1];
            // A spline through the joints' widths: the outline tapers without corners.
            auto spline = [t](float p0, float p1, float p2, float p3) {
                return 0.5f * (2.f * p1 + (p2 - p0) * t + (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * t * t +
                               (3.f * p1 - p0 - 3.f * p2 + p3) * t * t * t);
            };
            Ring m{a.c + (b.c - a.c) * t, spline(before.w, a.w, b.w, after.w),
                   spline(before.d, a.d, b.d, after.d)};
            if (i == 0) {
                const float bottom = std::min(1.f, (static_cast<float>(k) + 1.f) / 3.f);
                m.w *= 0.82f + 0.18f * std::sqrt(bottom);
                m.d *= 0.82f + 0.18f * std::sqrt(bottom);
            }
            rings_.push_back(m);
        }
    }
    const Ring top = rings.back();
    rings_.push_back({top.c, top.w * 0.95f, top.d * 0.95f});
    const std::size_t body = rings_.size() - first;
    rings_.push_back({top.c + glm::vec3(0, 0.06f, 0), top.w * 0.8f, top.d * 0.8f});
    rings_.push_back({top.c + glm::vec3(0, 0.12f, 0), top.w * 0.45f, top.d * 0.45f});
    rings_.push_back({top.c + glm::vec3(0, 0.17f, 0), top.w * 0.2f, top.d * 0.2f});
    rings_.push_back({top.c + glm::vec3(0, 0.25f, 0), top.w * 0.34f, top.d * 0.34f});
    rings_.push_back({top.c + glm::vec3(0, 0.3f, 0), top.w * 0.2f, top.d * 0.2f});
    rings_.push_back({top.c + glm::vec3(0, 0.32f, 0), 0.01f, 0.01f});
    const std::size_t count = rings_.size() - first;
    bags_.push_back({first, body});

    tris_.clear();
    look::appendRings(tris_, rings_.data() + first, count, 28, true);
    r.mesh(tris_, theme_->cloth);

    // A rope round the neck and a seam down the front.
    const glm::vec3 neck = top.c + glm::vec3(0, 0.17f, 0);
    r.box(glm::scale(glm::translate(glm::mat4(1.f), neck), glm::vec3(top.w * 0.5f, 0.07f, top.d * 0.5f)),
          theme_->seam);
    for (std::size_t k = 2; k + 7 < count; ++k) {
        const Ring& a = rings_[first + k];
        r.box(glm::scale(glm::translate(glm::mat4(1.f), a.c + glm::vec3(0, 0.02f, -a.d * 0.985f)),
                         glm::vec3(0.025f, 0.07f, 0.01f)),
              theme_->seam);
    }
}

// A tear as a slit cut into the bag's front near the side it was made on: it follows the
// outline as the bag narrows, and never pokes out past it.
// A joint's width as shown: it follows the bag's at once when it grows, and narrows no faster
// than kJointNarrowingPerSecond.
float StagePainter::shownJoint(const Transform& joint, float time) {
    const float k = joint.localScale().x;
    auto it =
        std::find_if(joints_.begin(), joints_.end(), [&](const ShownJoint& j) { return j.joint == &joint; });
    if (it == joints_.end()) {
        joints_.push_back({&joint, k, time});
        return k;
    }
    const float dt = std::clamp(time - it->time, 0.f, 0.25f);
    it->time = time;
    it->k = std::max(k, it->k - kJointNarrowingPerSecond * dt);
    return it->k;
}

// A tear as a slit cut into the bag's front near the side it was made on: it follows the
// outline as the bag narrows, and never pokes out past it.
void StagePainter::paintSlit(Renderer& r, const GameObject& slit) {
    // Only the height, the side and the tilt of the slit survive when a bag is found; x and z are
    // worked out anew from the outline, so the slit moves with the bag's shape.
    const glm::vec3 p = slit.transform().position();
    const float tilt = glm::radians(slit.transform().eulerAngles().z);
    // The bag whose outline spans the slit's height and lies nearest to it.
    const Ring* best = nullptr;
    Ring at{};
    // Distance here is signed: how far the slit lies sideways beyond the outline, negative inside
    // it. A slit 0.3 from the centre of a ring with half width 0.5 scores -0.2, so a bag that
    // contains it beats one beside it.
    float bestDistance = 1e9f;
    for (const BagShape& bag : bags_) {
        const Ring* rs = rings_.data() + bag.first;
        for (std::size_t k = 0; k + 1 < bag.count; ++k) {
            // Just the pair of rings around the slit's height is of use; interpolating between
            // them gives the outline exactly there. The floor on the height difference below
            // guards against two rings at one height.
            if (p.y < rs[k].c.y || p.y > rs[k + 1].c.y) continue;
            const float t = (p.y - rs[k].c.y) / std::max(rs[k + 1].c.y - rs[k].c.y, 1e-4f);
            const Ring ring{rs[k].c + (rs[k + 1].c - rs[k].c) * t, rs[k].w + (rs[k + 1].w - rs[k].w) * t,
                            rs[k].d + (rs[k + 1].d - rs[k].d) * t};
            const float d = std::abs(p.x - ring.c.x) - ring.w;
            if (d < bestDistance) {
                bestDistance = d;
                at = ring;
                // Serves as a found flag: it points at the local copy, which later candidates
                // overwrite.
                best = &at;
            }
        }
    }
    // With no bag at this height, or none within 0.6 sideways, the slit is drawn where its object
    // is, a little towards the viewer.
    if (!best || bestDistance > 0.6f) {
        r.box(flat({p.x, p.y, p.z - 0.02f}, {0.2f, 0.04f, 0.02f}, tilt), kSlit);
        return;
    }
    const float side = p.x >= at.c.x ? 1.f : -1.f;
    const float u = 0.62f; // across the face, as a share of the half width
    const float x = at.c.x + side * at.w * u;
    // Follows the ellipse of the ring: at 0.62 of the half width the surface lies at sqrt(1 -
    // 0.3844), about 0.78 of the half depth. The extra 0.012 lifts the slit off the cloth so that
    // it is not buried in it.
    const float z = at.c.z - at.d * std::sqrt(1.f - u * u) - 0.012f;
    // Scaling with the width keeps the slit inside the outline. For a half width of 0.3 the length
    // is 0.165, so its outer end reaches 0.186 + 0.0825, about 0.27.
    const float len = std::clamp(at.w * 0.55f, 0.06f, 0.24f);
    r.box(flat({x, p.y, z}, {len, 0.05f, 0.01f}, tilt), kSlit);
    r.box(flat({x, p.y - 0.02f, z - 0.002f}, {len * 0.8f, 0.014f, 0.01f}, tilt), theme_->pileLight);
}

StagePainter::Heap& StagePainter::heapOf(const GameObject& bucket) {
    for (Heap& h : heaps_)
        if (h.bucket == &bucket) return h;
    heaps_.emplace_back();
    heaps_.back().bucket = &bucket;
    return heaps_.back();
}

// The settled sand's height per column (0..1 of the inside) for a fill of `fill`: the same
// amount of sand as a flat fill, piled where it landed. A heap keeps some sand everywhere
// (grains roll off) and flattens as the bucket fills up.
void StagePainter::shapeHeap(Heap& heap, float fill) const {
    constexpr int n = kHeapColumns;
    float smooth[n];
    float total = 0.f;
    for (int i = 0; i < n; ++i) {
        float s = 0.f, w = 0.f;
        for (int k = -5; k <= 5; ++k) {
            const int j = i + k;
            if (j < 0 || j >= n) continue;
            const float kw = 1.f - std::abs(static_cast<float>(k)) / 6.f;
            s += heap.landed[static_cast<std::size_t>(j)] * kw;
            w += kw;
        }
        smooth[i] = s / w;
        total += smooth[i];
    }
    const float mean = total / static_cast<float>(n);
    const float relief = 0.85f * (1.f - fill);
    for (int i = 0; i < n; ++i) {
        const float share = mean > 1e-6f ? (smooth[i] + 0.25f * mean) / (1.25f * mean) : 1.f;
        heap.height[i] = std::clamp(fill * (1.f + relief * (share - 1.f)), 0.f, 1.f);
    }
}

void StagePainter::paintBucket(Renderer& r, GameObject& bucket, const ParticlePalette& sand, double now) {
    const BoxCollider* c = anyBox(bucket);
    if (!c) return;
    const glm::mat4 m = boxModel(c->worldBox());
    float fill = 0.f;
    const Transform& bt = bucket.transform();
    for (std::size_t i = 0; i < bt.childCount(); ++i) {
        if (auto* mesh = bt.child(i).gameObject().getComponent<SkinnedMesh>();
            mesh && mesh->blendShapeCount() > 0)
            fill = std::clamp(mesh->getBlendShapeWeight(0) / 100.f, 0.f, 1.f);
    }
    Heap& heap = heapOf(bucket);
    buckets_.push_back({m, fill, static_cast<std::size_t>(&heap - heaps_.data())});
    // A bucket shows its full mark when it is met: that moment throws the confetti.
    for (std::size_t i = 0; i < bt.childCount(); ++i) {
        const GameObject& child = bt.child(i).gameObject();
        if (!child.compareTag(TagName::BucketFull) || !child.activeSelf()) continue;
        if (std::find(fullBuckets_.begin(), fullBuckets_.end(), &bucket) == fullBuckets_.end()) {
            fullBuckets_.push_back(&bucket);
            celebrate_ = glm::vec3(m * glm::vec4(0.f, 0.5f, 0.f, 1.f));
            celebrateNow_ = true;
        }
    }
    const float wall = 0.05f;
    r.box(within(m, {0, 0, 0.5f - wall * 0.5f}, {1, 1, wall}), kRim);             // back
    r.box(within(m, {-0.5f + wall * 0.25f, 0, 0}, {wall * 0.5f, 1, 1}), kBucket); // left
    r.box(within(m, {0.5f - wall * 0.25f, 0, 0}, {wall * 0.5f, 1, 1}), kBucket);  // right
    r.box(within(m, {0, -0.5f + wall * 0.5f, 0}, {1, wall, 1}), kRim);            // bottom
    r.box(within(m, {0, 0.5f - 0.04f, -0.5f}, {1.04f, 0.08f, 0.06f}), kRim);      // rim
    const float floorY = -0.5f + wall, inside = 1.f - wall;
    constexpr int n = kHeapColumns;
    auto columnX = [](int i) { return -0.47f + 0.94f * static_cast<float>(i) / static_cast<float>(n - 1); };
    if (fill > 0.002f) {
        shapeHeap(heap, fill);
        // The heap: its front against the glass and its top surface, lit as a mesh.
        tris_.clear();
        auto at = [&](float x, float y, float z) { return glm::vec3(m * glm::vec4(x, y, z, 1.f)); };
        auto tri = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c2, glm::vec3 facing) {
            glm::vec3 nrm = glm::cross(b - a, c2 - a);
            const float len = glm::length(nrm);
            nrm = len > 1e-9f ? nrm / len : facing;
            if (glm::dot(nrm, facing) < 0.f) nrm = -nrm;
            tris_.push_back({a, nrm});
            tris_.push_back({b, nrm});
            tris_.push_back({c2, nrm});
        };
        const float zf = -0.47f, zb = 0.45f;
        const glm::vec3 front(0, 0, -1), up(0, 1, 0);
        for (int i = 0; i + 1 < n; ++i) {
            const float x0 = columnX(i), x1 = columnX(i + 1);
            const float y0 = floorY + inside * heap.height[i], y1 = floorY + inside * heap.height[i + 1];
            tri(at(x0, floorY, zf), at(x1, floorY, zf), at(x1, y1, zf), front);
            tri(at(x0, floorY, zf), at(x1, y1, zf), at(x0, y0, zf), front);
            tri(at(x0, y0, zf), at(x1, y1, zf), at(x1, y1, zb), up);
            tri(at(x0, y0, zf), at(x1, y1, zb), at(x0, y0, zb), up);
        }
        r.mesh(tris_, sand.grains[0]);
        // A grainy top: darker and lighter grains along the heap's edge, and specks in the body.
        for (int i = 0; i < n; ++i) {
            const float x = columnX(i);
            const float top = floorY + inside * heap.height[i];
            const float bump = 0.012f + 0.03f * look::hash01(static_cast<std::uint32_t>(i) * 9U + 1U);
            r.box(within(m, {x, top + bump * 0.3f - 0.01f, -0.475f}, {0.035f, bump, 0.02f}),
                  sand.grains[i % 3 == 0 ? 2 : 1]);
        }
        for (int i = 0; i < 18; ++i) {
            const float u = look::hash01(static_cast<std::uint32_t>(i) * 5U + 3U);
            const int col = std::clamp(static_cast<int>(u * static_cast<float>(n - 1)), 0, n - 1);
            const float x = -0.45f + 0.9f * u;
            const float top = floorY + inside * heap.height[col];
            const float y = floorY + (top - floorY) * look::hash01(static_cast<std::uint32_t>(i) * 5U + 4U);
            if (y > top - 0.04f) continue;
            r.box(within(m, {x, y, -0.485f}, {0.015f, 0.03f, 0.01f}), sand.grains[i % 2 == 0 ? 1 : 2]);
        }
    }
    // The front: a body-coloured frame round a glass window, so the sand inside shows.
    r.box(within(m, {-0.47f, -0.04f, -0.5f}, {0.06f, 0.92f, 0.03f}), kBucket);
    r.box(within(m, {0.47f, -0.04f, -0.5f}, {0.06f, 0.92f, 0.03f}), kBucket);
    r.box(within(m, {0, -0.46f, -0.5f}, {1.f, 0.08f, 0.03f}), kBucket);
    glass_.push_back(within(m, {0, -0.01f, -0.5f}, {0.88f, 0.82f, 0.02f}));

    // The goal: a line across the front at the height the stage asks for, with a tab on the
    // right. It turns green the moment the sand reaches it, with a short flash.
    const auto* gauge = dynamic_cast<const BucketGauge*>(bucket.getComponent<BucketController>());
    if (!gauge) return;
    const float required = std::clamp(gauge->RequiredFillRatio() / 100.f, 0.f, 1.f);
    const bool met = fill + 1e-4f >= required;
    if (met && !heap.met) heap.metAt = now;
    heap.met = met;
    const float since = heap.metAt >= 0.0 ? static_cast<float>(now - heap.metAt) : 1e9f;
    const float flash = met && since < kGoalFlash ? 1.f - since / kGoalFlash : 0.f;
    const float y = floorY + inside * required;
    // Sizes in world units, whatever the bucket's own height.
    const float unit = 1.f / std::max(glm::length(glm::vec3(m[1])), 1e-3f);
    const float thick = (0.07f + 0.05f * flash) * unit;
    if (flash > 0.f) {
        Color glow = Color::white();
        glow.a = 0.75f * flash;
        r.box(within(m, {0, y, -0.53f}, {1.f + 0.1f * (1.f - flash), thick * 3.f, 0.005f}), glow);
    }
    const Color line = met ? kGoalMet : kGoal;
    r.box(within(m, {0, y, -0.54f}, {1.02f, thick, 0.01f}), line);
    r.box(within(m, {0, y, -0.55f}, {0.98f, thick * 0.22f, 0.005f}), Color::white());
    // The tab: a flag on the right of the bucket at the line's height.
    r.box(within(m, {0.5f, y, -0.54f}, {0.1f, 0.13f * unit, 0.01f}), line);
    r.box(within(m, {0.5f, y + 0.03f * unit, -0.55f}, {0.06f, 0.035f * unit, 0.005f}), Color::white());
}

// Grains end where they meet a bucket's collider, at its rim. So that the pour reads as going in,
// a short fall of grains in the sand's colours continues under the rim, from where the stream
// arrives down to the sand already inside, while grains keep arriving.
void StagePainter::paintInflow(Renderer& r, EngineContext& engine, const ParticlePalette& sand) {
    for (auto& v : inflow_)
        v.clear();
    inflowColor_.clear();
    const float t = static_cast<float>(engine.time().time);
    for (const BucketShot& b : buckets_) {
        const glm::vec3 left = glm::vec3(b.model * glm::vec4(-0.45f, 0.5f, 0.f, 1.f));
        const glm::vec3 right = glm::vec3(b.model * glm::vec4(0.45f, 0.5f, 0.f, 1.f));
        const float rim = left.y;
        float floor = rim;
        const float edgeL = glm::vec3(b.model * glm::vec4(-0.47f, 0.f, 0.f, 1.f)).x;
        const float edgeR = glm::vec3(b.model * glm::vec4(0.47f, 0.f, 0.f, 1.f)).x;
        Heap& heap = heaps_[b.heap];
        float sumX = 0.f;
        int arriving = 0;
        for (ParticleEmitter* e : ParticleWorld::of(engine).emitters()) {
            if (!e || e->particleCount() == 0 || e->gameObject().compareTag(TagName::WinEffect)) continue;
            const ParticleView v = e->view();
            for (std::size_t i = 0; i < v.count; ++i) {
                if (v.px[i] < left.x || v.px[i] > right.x || v.py[i] < rim || v.py[i] > rim + 0.5f) continue;
                if (v.vy[i] >= 0.f || v.remainingLifetime[i] <= 0.f) continue;
                sumX += v.px[i];
                ++arriving;
                // Where it will land: the heap grows under the stream.
                const float u = (v.px[i] - edgeL) / std::max(edgeR - edgeL, 1e-4f);
                const int col =
                    std::clamp(static_cast<int>(u * static_cast<float>(kHeapColumns)), 0, kHeapColumns - 1);
                heap.landed[static_cast<std::size_t>(col)] += 1.f;
            }
        }
        if (arriving == 0) continue;
        const float x = sumX / static_cast<float>(arriving);
        {
            const float u = std::clamp((x - edgeL) / std::max(edgeR - edgeL, 1e-4f), 0.f, 1.f);
            const int col = std::clamp(static_cast<int>(u * static_cast<float>(kHeapColumns - 1) + 0.5f), 0,
                                       kHeapColumns - 1);
            const float h = b.fill > 0.002f ? heap.height[col] : 0.f;
            floor = glm::vec3(b.model * glm::vec4(0.f, -0.45f + 0.95f * h, 0.f, 1.f)).y;
        }
        if (floor >= rim) continue;
        const int n = std::min(36, 8 + arriving * 2);
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::uint32_t>(i);
            const float phase = std::fmod(t * 2.6f + look::hash01(k * 3U + 11U), 1.f);
            const float drop = (rim - floor) * phase * phase;
            inflow_[0].push_back(x + (look::hash01(k * 3U + 12U) - 0.5f) * 0.12f * (0.4f + phase));
            inflow_[1].push_back(rim - drop);
            inflow_[2].push_back(left.z - 0.05f);
            inflow_[3].push_back(0.035f);
            inflow_[5].push_back(1.f);
            inflow_[6].push_back(1.f + look::hash01(k * 3U + 13U));
            inflow_[7].push_back(0.f);
            inflow_[8].push_back(-2.f - 4.f * phase);
            inflow_[9].push_back(0.f);
            inflowColor_.push_back(0xFFFFFFFFU);
        }
    }
    if (inflowColor_.empty()) return;
    ParticleView v;
    v.count = inflowColor_.size();
    v.px = inflow_[0].data();
    v.py = inflow_[1].data();
    v.pz = inflow_[2].data();
    v.size = inflow_[3].data();
    v.remainingLifetime = inflow_[5].data();
    v.startLifetime = inflow_[6].data();
    v.vx = inflow_[7].data();
    v.vy = inflow_[8].data();
    v.vz = inflow_[9].data();
    v.color = inflowColor_.data();
    r.particles(v, &sand, t, 1.15f, 1.f / 40.f);
}

// Shapes behind the play that say where the world of levels takes place: hills and clouds, dunes
// and a sun, the sea, autumn trees, snowy peaks, red mesas, jungle leaves and vines, blossoming
// trees, a night sky, a smoking volcano.
void StagePainter::paintBackdrop(Renderer& r, const glm::mat4& viewProj, float time) {
    const look::Theme& th = *theme_;
    const float w = r.viewWidth(), h = r.viewHeight(), s = h / 960.f;
    const float horizon = screenY(viewProj, {1.44f, groundTop_, groundBack_}, h);
    auto disc = [&](float cx, float cy, float radius, Color c) {
        r.roundedRect({cx - radius, cy - radius, radius * 2.f, radius * 2.f}, radius, c);
    };
    auto cloud = [&](float cx, float cy, float k, Color c) {
        disc(cx, cy, 26.f * k * s, c);
        disc(cx + 30.f * k * s, cy + 10.f * k * s, 32.f * k * s, c);
        disc(cx + 64.f * k * s, cy, 24.f * k * s, c);
        r.roundedRect({cx - 10.f * k * s, cy - 26.f * k * s, 96.f * k * s, 30.f * k * s}, 14.f * k * s, c);
    };
    auto drift = [&](float x, float speed) {
        return std::fmod(x + time * speed * s, w + 260.f * s) - 130.f * s;
    };
    switch (th.backdrop) {
    case look::Backdrop::Meadow:
        disc(w * 0.15f, horizon - 120.f * s, 220.f * s, th.detailFar);
        disc(w * 0.85f, horizon - 150.f * s, 260.f * s, th.detailFar);
        cloud(drift(w * 0.1f + 130.f * s, 6.f), h * 0.72f, 1.f, Color{1.f, 1.f, 1.f, 0.85f});
        cloud(drift(w * 0.62f, 4.f), h * 0.64f, 0.75f, Color{1.f, 1.f, 1.f, 0.7f});
        break;
    case look::Backdrop::Dunes:
        disc(w * 0.78f, h * 0.7f, 46.f * s, th.detailAccent);
        r.roundedRect({-w * 0.3f, horizon - 90.f * s, w * 0.9f, 170.f * s}, 85.f * s, th.detailFar);
        r.roundedRect({w * 0.35f, horizon - 100.f * s, w * 0.95f, 160.f * s}, 80.f * s, th.detail);
        break;
    case look::Backdrop::Beach:
        disc(w * 0.22f, h * 0.72f, 40.f * s, th.detailAccent);
        r.rect({0, horizon - 4.f * s, w, 54.f * s}, th.detailFar);
        r.rect({0, horizon - 4.f * s, w, 26.f * s}, th.detail);
        for (int i = 0; i < 5; ++i) {
            const float x = std::fmod(static_cast<float>(i) * 131.f * s + time * 10.f * s, w);
            r.roundedRect({x, horizon + 34.f * s, 40.f * s, 4.f * s}, 2.f * s, Color{1.f, 1.f, 1.f, 0.7f});
        }
        cloud(drift(w * 0.5f, 5.f), h * 0.7f, 0.8f, Color{1.f, 1.f, 1.f, 0.8f});
        break;
    case look::Backdrop::Forest:
        // Far trees, soft so that the play stays in front.
        for (int i = 0; i < 7; ++i) {
            const float x = (static_cast<float>(i) + 0.3f) * w / 6.5f;
            const float k = 0.6f + 0.35f * look::hash01(static_cast<std::uint32_t>(i) + 40U);
            Color trunk = th.detailAccent, a = i % 2 == 0 ? th.detail : th.detailFar;
            Color b = i % 2 == 0 ? th.detailFar : th.detail;
            trunk.a = a.a = b.a = 0.55f;
            r.rect({x - 5.f * s * k, horizon - 10.f * s, 10.f * s * k, 80.f * s * k}, trunk);
            disc(x, horizon + 90.f * s * k, 36.f * s * k, a);
            disc(x - 20.f * s * k, horizon + 66.f * s * k, 24.f * s * k, b);
        }
        break;
    case look::Backdrop::Snow:
        for (int i = 0; i < 4; ++i) {
            const float x = (static_cast<float>(i) - 0.2f) * w / 2.6f;
            const float k = 0.8f + 0.5f * look::hash01(static_cast<std::uint32_t>(i) + 70U);
            const Rect peak{x - 170.f * s * k, horizon - 10.f * s, 340.f * s * k, 250.f * s * k};
            r.sprite("bg_peak", peak, th.detailFar);
            r.sprite("bg_peak_cap", peak, th.detail);
        }
        for (int i = 0; i < 40; ++i) {
            const auto k = static_cast<std::uint32_t>(i);
            const float x =
                std::fmod(look::hash01(k + 90U) * w + std::sin(time + static_cast<float>(i)) * 8.f * s, w);
            const float y =
                h - std::fmod(look::hash01(k + 190U) * h + time * (30.f + 30.f * look::hash01(k)) * s, h);
            disc(x, y, (2.f + 2.f * look::hash01(k + 290U)) * s, Color{1.f, 1.f, 1.f, 0.85f});
        }
        break;
    case look::Backdrop::Canyon:
        // Flat-topped mesas, far ones paler, a near one with a step.
        disc(w * 0.82f, h * 0.78f, 40.f * s, th.detailAccent);
        r.roundedRect({-w * 0.05f, horizon - 10.f * s, w * 0.42f, 190.f * s}, 10.f * s, th.detailFar);
        r.roundedRect({w * 0.58f, horizon - 10.f * s, w * 0.52f, 150.f * s}, 10.f * s, th.detailFar);
        r.roundedRect({w * 0.22f, horizon - 10.f * s, w * 0.34f, 110.f * s}, 8.f * s, th.detail);
        r.roundedRect({w * 0.28f, horizon + 90.f * s, w * 0.2f, 44.f * s}, 8.f * s, th.detail);
        cloud(drift(w * 0.3f, 4.f), h * 0.7f, 0.7f, Color{1.f, 1.f, 1.f, 0.75f});
        break;
    case look::Backdrop::Jungle:
        // Big leaves at both sides, vines hanging from the top with a leaf at their end, flowers.
        for (int i = 0; i < 7; ++i) {
            const auto k = static_cast<std::uint32_t>(i);
            const float x = (static_cast<float>(i) + 0.3f + 0.4f * look::hash01(k + 310U)) * w / 7.f;
            const float len = (70.f + 110.f * look::hash01(k + 320U)) * s;
            const float sway = std::sin(time * 0.8f + static_cast<float>(i)) * 3.f * s;
            Color vine = th.detail;
            vine.a = 0.8f;
            r.rect({x + sway, h - len, 4.f * s, len}, vine);
            disc(x + sway + 2.f * s, h - len, 9.f * s, th.detailFar);
        }
        disc(-20.f * s, horizon + 70.f * s, 120.f * s, th.detail);
        disc(w + 20.f * s, horizon + 50.f * s, 130.f * s, th.detail);
        disc(w * 0.1f, horizon + 170.f * s, 70.f * s, th.detailFar);
        disc(w * 0.92f, horizon + 185.f * s, 80.f * s, th.detailFar);
        for (int i = 0; i < 5; ++i) {
            const auto k = static_cast<std::uint32_t>(i);
            const float x =
                (i < 3 ? 0.04f + 0.07f * static_cast<float>(i) : 0.86f + 0.06f * static_cast<float>(i - 3)) *
                w;
            disc(x, horizon + (40.f + 90.f * look::hash01(k + 330U)) * s, 7.f * s, th.detailAccent);
        }
        break;
    case look::Backdrop::Blossom:
        // Blossoming trees along the horizon and petals drifting down.
        for (int i = 0; i < 5; ++i) {
            const float x = (static_cast<float>(i) + 0.2f) * w / 4.2f;
            const float k = 0.7f + 0.4f * look::hash01(static_cast<std::uint32_t>(i) + 410U);
            r.rect({x - 5.f * s * k, horizon - 10.f * s, 10.f * s * k, 90.f * s * k}, th.detailAccent);
            Color a = th.detail, b = th.detailFar;
            a.a = b.a = 0.85f;
            disc(x, horizon + 100.f * s * k, 42.f * s * k, b);
            disc(x - 24.f * s * k, horizon + 80.f * s * k, 28.f * s * k, a);
            disc(x + 22.f * s * k, horizon + 86.f * s * k, 24.f * s * k, a);
        }
        for (int i = 0; i < 28; ++i) {
            const auto k = static_cast<std::uint32_t>(i);
            const float x = std::fmod(
                look::hash01(k + 420U) * w + std::sin(time * 0.7f + static_cast<float>(i)) * 14.f * s + w, w);
            const float y =
                h -
                std::fmod(look::hash01(k + 430U) * h + time * (18.f + 14.f * look::hash01(k + 440U)) * s, h);
            Color petal = th.detail;
            petal.a = 0.9f;
            r.roundedRect({x, y, 7.f * s, 4.f * s}, 2.f * s, petal);
        }
        break;
    case look::Backdrop::Volcano:
        // A far ridge, the volcano glowing at its top and its smoke rising.
        r.roundedRect({-w * 0.2f, horizon - 10.f * s, w * 1.4f, 70.f * s}, 35.f * s, th.detailFar);
        {
            const float cx = w * 0.62f, top = horizon + 250.f * s;
            r.sprite("bg_peak", {cx - 190.f * s, horizon - 10.f * s, 380.f * s, 260.f * s}, th.detail);
            Color glow = th.detailAccent;
            glow.a = 0.55f + 0.2f * std::sin(time * 2.f);
            disc(cx, top - 14.f * s, 22.f * s, glow);
            for (int i = 0; i < 6; ++i) {
                const float t = std::fmod(time * 0.15f + static_cast<float>(i) / 6.f, 1.f);
                const float sway = std::sin(t * 3.f + static_cast<float>(i)) * 16.f * s + t * 40.f * s;
                disc(cx + sway, top + t * 190.f * s, (14.f + 26.f * t) * s,
                     Color{0.45f, 0.4f, 0.4f, 0.45f * (1.f - t)});
            }
        }
        break;
    case look::Backdrop::Night:
        for (int i = 0; i < 46; ++i) {
            const auto k = static_cast<std::uint32_t>(i);
            const float x = look::hash01(k + 500U) * w, y = horizon + look::hash01(k + 600U) * (h - horizon);
            const float tw = 0.55f + 0.45f * std::sin(time * (1.5f + look::hash01(k + 700U) * 2.f) +
                                                      static_cast<float>(i));
            disc(x, y, (1.2f + 1.6f * look::hash01(k + 800U)) * s, Color{1.f, 1.f, 0.92f, tw});
        }
        disc(w * 0.8f, h * 0.74f, 34.f * s, th.detailAccent);
        disc(w * 0.8f + 16.f * s, h * 0.74f + 8.f * s, 30.f * s, th.skyTop);
        disc(w * 0.25f, horizon - 160.f * s, 240.f * s, th.detailFar);
        disc(w * 0.9f, horizon - 190.f * s, 260.f * s, th.detail);
        break;
    }
}

// A new stage object is a new stage: it fades in from the sky's colour, and the last stage's
// confetti and flash go with it (Continue may come while they still play).
void StagePainter::watchStage(EngineContext& engine, double now) {
    LevelManager* lm = levels(engine);
    const GameObject* stage = lm ? lm->activeStageObject.get() : nullptr;
    if (stage != stage_) {
        // The first stage of a run is there at once: the first screen is never bare sky.
        stageSince_ = stage_ ? now : -1.0;
        hintsSince_ = now;
        stage_ = stage;
        confetti_.clear();
        flashAt_ = -1.0;
        fullBuckets_.clear();
        heaps_.clear();
        joints_.clear();
        seenSlits_.clear();
        for (TrailPoint& p : trail_)
            p.time = -1.0;
    }
}

void StagePainter::paint(EngineContext& engine, Renderer& r) {
    // Fades and confetti run on the clock that keeps going while the game is paused for a panel.
    const double now = engine.time().unscaledTime;
    LevelManager* lm = levels(engine);
    theme_ = &look::themeForLevel(lm ? lm->curLevel : 1);
    const SandPalette sand = sandPalette(equippedSandSkin(engine));
    const Rect view{0, 0, r.viewWidth(), r.viewHeight()};
    r.gradient(view, theme_->skyTop, theme_->skyBottom);
    Camera* cam = Camera::main(engine);
    if (!cam) return;
    useCamera(r, *cam);
    paintBackdrop(r, viewProjection(*cam, view.width / std::max(1.f, view.height)),
                  static_cast<float>(engine.time().time));
    watchStage(engine, now);

    glass_.clear();
    buckets_.clear();
    slits_.clear();
    hintGear_ = hintPile_ = nullptr;
    rings_.clear();
    bags_.clear();
    const auto time = static_cast<float>(engine.time().time);
    auto paintOne = [&](GameObject& go) {
        const std::string& tag = go.tag();
        if (tag == TagName::Ground)
            if (const BoxCollider* c = solidBox(go)) {
                const OrientedBox b = c->worldBox();
                groundTop_ = b.center.y + std::abs(b.axis[1].y);
                groundBack_ = b.center.z + std::abs(b.axis[2].z);
            }
        if (tag == TagName::Gear && !hintGear_) hintGear_ = &go;
        if (tag == TagName::SandPile && !hintPile_) hintPile_ = &go;
        if (auto it = painters_->find(tag); it != painters_->end()) {
            it->second(look::PropPaint{r, *theme_, time, tris_}, go);
            return;
        }
        if (tag == TagName::Sandbag) {
            paintBag(r, go, time);
        } else if (tag == TagName::Bucket) {
            paintBucket(r, go, sand, now);
        } else if (go.name() == ObjectName::Slit) {
            slits_.push_back(&go);
        } else if (const GameObject* slit = hiddenSlitInBag(go)) {
            // A fixed knife's tears leave their cut hidden; the player is shown where it went in.
            slits_.push_back(slit);
        } else if (tag == TagName::KnifePivot) {
            const int skin = activeSkin(go);
            paintKnife(r, go, skin);
            knifeSeen_ = true;
            knifeTip_ = knifeTip(go, skin);
        } else if (const BoxCollider* c = solidBox(go)) {
            r.box(boxModel(c->worldBox()), Color::rgb(0xB0BEC5));
        }
    };
    World& world = engine.world();
    for (std::size_t i = 0; i < world.rootCount(); ++i)
        forEachActive(world.root(i), paintOne);
    for (const GameObject* slit : slits_) {
        paintSlit(r, *slit);
        if (std::find(seenSlits_.begin(), seenSlits_.end(), slit) != seenSlits_.end()) continue;
        seenSlits_.push_back(slit);
        bursts_[static_cast<std::size_t>(burstNext_)] = {slit->transform().position(), now};
        burstNext_ = (burstNext_ + 1) % static_cast<int>(bursts_.size());
    }
    if (knifeSeen_) {
        trail_[static_cast<std::size_t>(trailHead_)] = {knifeTip_, now};
        trailHead_ = (trailHead_ + 1) % kTrail;
    }
    knifeSeen_ = false;
    if (celebrateNow_) celebrate(engine, celebrate_, now);
    celebrateNow_ = false;

    const SandPalette confetti = confettiPalette();
    for (ParticleEmitter* e : ParticleWorld::of(engine).emitters()) {
        if (!e) continue;
        const bool win = e->gameObject().compareTag(TagName::WinEffect);
        if (e->particleCount() == 0) continue;
        r.particles(e->view(), win ? &confetti : &sand, time, win ? 2.2f : 1.15f, win ? 0.f : 1.f / 40.f,
                    win);
    }
    paintInflow(r, engine, sand);
    paintTrail(r, now);
    paintBursts(r, now, sand);
    // The bucket's front is glass, so the sand inside shows; drawn last over what is behind it.
    for (const glm::mat4& m : glass_)
        r.box(m, Color{0.82f, 0.92f, 1.f, 0.1f});

    // A stage whose record gives the hint of the element it introduces shows that one alone.
    if (!lm || !lm->ActiveStageConfig || lm->ActiveStageConfig->Hint.Element.empty())
        paintHints(r, *cam, now);
    if (stageSince_ >= 0.0 && now - stageSince_ < kStageFade) {
        const float k = 1.f - ease(static_cast<float>((now - stageSince_) / kStageFade));
        Color c = theme_->skyBottom;
        c.a = k;
        r.rect(view, c);
    }
}

// A win throws confetti from the bucket; the last stage of a world's last level and bonus stages
// throw more, from the bottom corners too.
void StagePainter::celebrate(EngineContext& engine, glm::vec3 at, double now) {
    LevelManager* lm = levels(engine);
    bool big = false;
    if (lm && lm->ActiveStageConfig && lm->ActiveStageConfig->IsBonus) big = true;
    if (lm && lm->ActiveLevelConfig && levelInWorld(lm->curLevel) == kLevelsPerWorld &&
        lm->curStage + 1 >= static_cast<int>(lm->ActiveLevelConfig->Stages.size()))
        big = true;
    flashAt_ = now;
    if (RenderSystem* rs = RenderSystem::of(engine)) rs->shake(0.3, big ? 7.f : 5.f);
    const auto seed = static_cast<std::uint32_t>(now * 1000.0);
    confetti_.burst(at, {0.f, 1.f}, 2.2f, big ? 160 : 120, 9.f, now, seed);
    Camera* cam = Camera::main(engine);
    const glm::vec3 c = cam ? cam->transform().position() : glm::vec3(1.44f, 1.2f, -10.f);
    const int side = big ? 140 : 50;
    confetti_.burst({c.x - 3.f, c.y - 2.5f, 0.f}, {0.55f, 1.f}, 0.6f, side, big ? 12.f : 10.f, now,
                    seed + 977U);
    confetti_.burst({c.x + 3.f, c.y - 2.5f, 0.f}, {-0.55f, 1.f}, 0.6f, side, big ? 12.f : 10.f, now,
                    seed + 1931U);
}

void StagePainter::paintOver(EngineContext& engine, Renderer& r) {
    const double now = engine.time().unscaledTime;
    // The completed card comes up over the confetti: the pieces shrink away so its text reads,
    // and so do those of a bucket that fills while the card is up (the other of two).
    if (!completedPanel_.get()) {
        if (GameObject* canvas = engine.world().find("UICanvas"))
            if (Transform* t = canvas->transform().find("CompletedFinishPanel"))
                completedPanel_ = ObjRef(&t->gameObject());
    }
    const GameObject* panel = completedPanel_.get();
    const bool panelUp = panel && panel->activeInHierarchy();
    if (panelUp) confetti_.fadeOut(now, 0.25);
    if (confetti_.active(now)) {
        if (Camera* cam = Camera::main(engine)) useCamera(r, *cam);
        confetti_.paint(r, now);
    }
    // The win's flash: white over everything, gone within 0.3 s.
    if (flashAt_ >= 0.0 && now - flashAt_ < kFlash) {
        const float k = 1.f - static_cast<float>((now - flashAt_) / kFlash);
        r.rect({0, 0, r.viewWidth(), r.viewHeight()}, Color{1.f, 1.f, 1.f, 0.55f * k * k});
    }
}

// A plate over the mechanic, for its first seconds on the stage, saying what it does to sand.
void StagePainter::paintHints(Renderer& r, const Camera& cam, double now) {
    static const std::string kGearHint = "SAND BOUNCES OFF THE GEAR", kPileHint = "SAND ON A PILE IS LOST";
    static const std::string kFont = "DejaVuSans-Bold";
    if (hintsSince_ < 0.0) return;
    const float t = static_cast<float>(now - hintsSince_) - 0.5f;
    if (t > kHintSeconds) return;
    // Before it shows, the plate is drawn unseen, so its text is ready (cached) when it does.
    const float alpha = t < 0.f ? 0.f : std::min({1.f, t / 0.2f, (kHintSeconds - t) / 0.4f});
    const float s = r.viewHeight() / 960.f;
    auto plate = [&](const GameObject* prop, const std::string& text) {
        if (!prop) return;
        const BoxCollider* box = anyBox(*prop);
        const glm::vec3 top =
            box ? box->worldBox().center + glm::vec3(0, std::abs(box->worldBox().axis[1].y), 0)
                : prop->transform().position();
        const glm::vec3 at = cam.worldToScreenPoint(top);
        const float size = 17.f * s, w = r.textWidth(text, kFont, size) + 24.f * s, h = 30.f * s;
        const float x = std::clamp(at.x - w * 0.5f, 6.f * s, r.viewWidth() - w - 6.f * s);
        const float y = std::min(at.y + 14.f * s, r.viewHeight() - h - 130.f * s);
        r.roundedRect({x, y, w, h}, h * 0.5f, Color{0.149f, 0.196f, 0.22f, 0.92f * alpha});
        r.text(text, kFont, size, {x, y, w, h}, Color{1.f, 1.f, 1.f, alpha});
    };
    plate(hintGear_, kGearHint);
    plate(hintPile_, kPileHint);
}

void StagePainter::skipEffects() {
    flashAt_ = -1.0;
    for (Burst& b : bursts_)
        b.time = -1.0;
    for (Heap& h : heaps_)
        h.metAt = -1.0;
    stageSince_ = -1.0;
}

// Segments between the tip's last places, thinner and fainter with age; only where the knife
// moved fast enough to read as a slash.
void StagePainter::paintTrail(Renderer& r, double now) {
    for (int k = 1; k < kTrail; ++k) {
        const TrailPoint& a = trail_[static_cast<std::size_t>((trailHead_ - k + 2 * kTrail) % kTrail)];
        const TrailPoint& b = trail_[static_cast<std::size_t>((trailHead_ - k - 1 + 2 * kTrail) % kTrail)];
        if (a.time < 0.0 || b.time < 0.0) break;
        const float age = static_cast<float>(now - b.time);
        if (age > kTrailSeconds) break;
        const glm::vec3 d = a.at - b.at;
        const float len = glm::length(glm::vec2(d));
        const float dt = static_cast<float>(std::max(a.time - b.time, 1e-3));
        if (len / dt < 2.5f || len < 1e-3f) continue; // world units a second
        const float fade = 1.f - age / kTrailSeconds;
        const float width = 0.13f * fade * (1.f - 0.6f * static_cast<float>(k) / kTrail);
        const glm::vec3 mid = (a.at + b.at) * 0.5f - glm::vec3(0, 0, 0.08f);
        r.box(flat(mid, {len + width, width, 0.005f}, std::atan2(d.y, d.x)),
              Color{1.f, 1.f, 1.f, 0.85f * fade});
    }
}

// A tear opening: a spark and a spray of grains flung out, falling, within 0.45 s.
void StagePainter::paintBursts(Renderer& r, double now, const ParticlePalette& sand) {
    for (const Burst& b : bursts_) {
        if (b.time < 0.0) continue;
        const float t = static_cast<float>(now - b.time);
        if (t > kBurstSeconds) continue;
        const float k = 1.f - t / kBurstSeconds;
        const glm::vec3 at = b.at - glm::vec3(0, 0, 0.15f);
        if (t < 0.2f) {
            const float s = 0.5f * (1.f - t / 0.2f) + 0.1f;
            Color spark = Color::white();
            spark.a = 0.9f * (1.f - t / 0.2f);
            r.box(flat(at, {s, s * 0.14f, 0.005f}, 0.6f + t * 4.f), spark);
            r.box(flat(at, {s, s * 0.14f, 0.005f}, 2.17f + t * 4.f), spark);
        }
        const auto seed = static_cast<std::uint32_t>(b.time * 977.0);
        for (std::uint32_t i = 0; i < 12; ++i) {
            const float a = 6.2831853f * (static_cast<float>(i) + look::hash01(seed + i)) / 12.f;
            const float speed = 1.8f + 2.2f * look::hash01(seed + i * 3U + 1U);
            const glm::vec3 p =
                at + glm::vec3(std::cos(a) * speed * t, std::sin(a) * speed * t - 4.f * t * t, 0.f);
            Color c = sand.grains[i % 3];
            c.a = k;
            const float s = 0.07f * (0.5f + 0.5f * k);
            r.box(flat(p, {s, s, 0.005f}, a), c);
        }
    }
}

} // namespace sb
