#include "look/StagePainter.h"

#include "core/TagName.h"
#include "look/Skins.h"

#include "platform/anim/SkinnedMesh.h"
#include "platform/camera/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/particles/ParticleWorld.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/CameraView.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "play/Props.h"
#include "store/ZenkItemData.h"
#include "store/ZenkPlayer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace sb {

namespace {

constexpr Color kGround = Color::rgb(0x8BC34A);
constexpr Color kGroundEdge = Color::rgb(0x689F38);
constexpr Color kCloth = Color::rgb(0xB98B55);
constexpr Color kSeam = Color::rgb(0x8D6538);
constexpr Color kBucket = Color::rgb(0x3F7FD1);
constexpr Color kRim = Color::rgb(0x2C5FA3);

glm::mat4 boxModel(const OrientedBox& b) {
    glm::mat4 m(1.f);
    m[0] = glm::vec4(b.axis[0] * 2.f, 0.f);
    m[1] = glm::vec4(b.axis[1] * 2.f, 0.f);
    m[2] = glm::vec4(b.axis[2] * 2.f, 0.f);
    m[3] = glm::vec4(b.center, 1.f);
    return m;
}

// A box given in the unit box of `frame`: centre and size in its [-0.5, 0.5] coordinates.
glm::mat4 within(const glm::mat4& frame, glm::vec3 centre, glm::vec3 size) {
    return glm::scale(glm::translate(frame, centre), size);
}

const BoxCollider* solidBox(const GameObject& go) {
    for (const BoxCollider* c : go.getComponents<BoxCollider>())
        if (c->enabled() && !c->isTrigger) return c;
    return nullptr;
}
const BoxCollider* anyBox(const GameObject& go) {
    const auto all = go.getComponents<BoxCollider>();
    return all.empty() ? nullptr : all.front();
}

// Painting changes no hierarchy, so the walk goes over the child lists in place.
template <class F>
void forEachActive(GameObject& go, F& fn) {
    if (!go.activeSelf() || go.isDestroyed()) return;
    fn(go);
    const Transform& t = go.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
        forEachActive(t.child(i).gameObject(), fn);
}

// A soft sack: elliptic rings through the joints, bottom to top, tied at the neck.
void paintBag(Renderer& r, GameObject& bag) {
    const BoxCollider* box = anyBox(bag);
    const glm::vec3 scale = bag.transform().lossyScale();
    const glm::vec3 size = (box ? box->size : glm::vec3(1.2f, 2.f, 1.f)) * scale;
    std::vector<Transform*> joints;
    for (Transform* c : bag.transform().children())
        if (!c->gameObject().name().empty() && c->gameObject().name()[0] == ObjectName::JointPrefix)
            joints.push_back(c);
    std::sort(joints.begin(), joints.end(),
              [](Transform* a, Transform* b) { return a->position().y < b->position().y; });
    struct Ring {
        glm::vec3 c;
        float w, d;
    };
    std::vector<Ring> rings;
    const glm::vec3 centre = bag.transform().position();
    if (joints.size() < 2) {
        rings.push_back({centre - glm::vec3(0, size.y * 0.5f, 0), size.x * 0.5f, size.z * 0.5f});
        rings.push_back({centre + glm::vec3(0, size.y * 0.5f, 0), size.x * 0.5f, size.z * 0.5f});
    } else {
        for (Transform* j : joints) {
            const float k = j->localScale().x;
            rings.push_back({j->position(), size.x * 0.5f * k, size.z * 0.5f * (0.55f + 0.45f * k)});
        }
    }
    // Smooth the outline between joints, round the bottom, gather the top into a neck.
    std::vector<Ring> s;
    const Ring& first = rings.front();
    s.push_back({first.c + glm::vec3(0, -0.02f, 0), first.w * 0.35f, first.d * 0.35f});
    s.push_back({first.c + glm::vec3(0, 0.04f, 0), first.w * 0.82f, first.d * 0.82f});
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
            s.push_back(m);
        }
    }
    const Ring& top = rings.back();
    s.push_back({top.c, top.w * 0.95f, top.d * 0.95f});
    s.push_back({top.c + glm::vec3(0, 0.06f, 0), top.w * 0.8f, top.d * 0.8f});
    s.push_back({top.c + glm::vec3(0, 0.12f, 0), top.w * 0.45f, top.d * 0.45f});
    s.push_back({top.c + glm::vec3(0, 0.17f, 0), top.w * 0.2f, top.d * 0.2f});
    s.push_back({top.c + glm::vec3(0, 0.25f, 0), top.w * 0.34f, top.d * 0.34f});
    s.push_back({top.c + glm::vec3(0, 0.3f, 0), top.w * 0.2f, top.d * 0.2f});
    s.push_back({top.c + glm::vec3(0, 0.32f, 0), 0.01f, 0.01f});

    constexpr int kSeg = 28;
    std::vector<MeshVertex> tris;
    tris.reserve(s.size() * kSeg * 6);
    auto point = [&](const Ring& ring, int i) {
        const float a = static_cast<float>(i) / kSeg * 6.2831853f;
        const glm::vec3 p = ring.c + glm::vec3(std::cos(a) * ring.w, 0.f, std::sin(a) * ring.d);
        const glm::vec3 n = glm::normalize(
            glm::vec3(std::cos(a) / std::max(ring.w, 1e-3f), 0.f, std::sin(a) / std::max(ring.d, 1e-3f)));
        return MeshVertex{p, n};
    };
    for (std::size_t k = 0; k + 1 < s.size(); ++k) {
        for (int i = 0; i < kSeg; ++i) {
            const MeshVertex a = point(s[k], i), b = point(s[k], i + 1), c = point(s[k + 1], i + 1),
                             d = point(s[k + 1], i);
            tris.insert(tris.end(), {a, b, c, a, c, d});
        }
    }
    // The bottom cap.
    const MeshVertex bottom{s.front().c, {0, -1, 0}};
    for (int i = 0; i < kSeg; ++i)
        tris.insert(tris.end(), {bottom, point(s.front(), i), point(s.front(), i + 1)});
    r.mesh(tris, kCloth);

    // A rope round the neck and a seam down the front.
    const glm::vec3 neck = top.c + glm::vec3(0, 0.17f, 0);
    r.box(glm::scale(glm::translate(glm::mat4(1.f), neck), glm::vec3(top.w * 0.5f, 0.07f, top.d * 0.5f)),
          kSeam);
    for (std::size_t k = 2; k + 7 < s.size(); ++k) {
        const Ring& a = s[k];
        r.box(glm::scale(glm::translate(glm::mat4(1.f), a.c + glm::vec3(0, 0.02f, -a.d * 0.985f)),
                         glm::vec3(0.025f, 0.07f, 0.01f)),
              kSeam);
    }
}

void paintBucket(Renderer& r, GameObject& bucket, const SandPalette& sand, std::vector<glm::mat4>& glass) {
    const BoxCollider* c = anyBox(bucket);
    if (!c) return;
    const glm::mat4 m = boxModel(c->worldBox());
    float fill = 0.f;
    for (Transform* child : bucket.transform().children()) {
        if (auto* mesh = child->gameObject().getComponent<SkinnedMesh>(); mesh && mesh->blendShapeCount() > 0)
            fill = std::clamp(mesh->getBlendShapeWeight(0) / 100.f, 0.f, 1.f);
    }
    const float wall = 0.05f;
    r.box(within(m, {0, 0, 0.5f - wall * 0.5f}, {1, 1, wall}), kRim);             // back
    r.box(within(m, {-0.5f + wall * 0.25f, 0, 0}, {wall * 0.5f, 1, 1}), kBucket); // left
    r.box(within(m, {0.5f - wall * 0.25f, 0, 0}, {wall * 0.5f, 1, 1}), kBucket);  // right
    r.box(within(m, {0, -0.5f + wall * 0.5f, 0}, {1, wall, 1}), kRim);            // bottom
    r.box(within(m, {0, 0.5f - 0.04f, -0.5f}, {1.04f, 0.08f, 0.06f}), kRim);      // rim
    if (fill > 0.002f) {
        const float h = (1.f - wall) * fill;
        r.box(within(m, {0, -0.5f + wall + h * 0.5f, 0}, {0.97f, h, 0.96f}), sand.grains[0]);
        r.box(within(m, {0, -0.5f + wall + h - 0.01f, -0.47f}, {0.97f, 0.02f, 0.02f}), sand.grains[2]);
    }
    // The front: a body-coloured frame round a glass window, so the sand inside shows.
    r.box(within(m, {-0.47f, -0.04f, -0.5f}, {0.06f, 0.92f, 0.03f}), kBucket);
    r.box(within(m, {0.47f, -0.04f, -0.5f}, {0.06f, 0.92f, 0.03f}), kBucket);
    r.box(within(m, {0, -0.46f, -0.5f}, {1.f, 0.08f, 0.03f}), kBucket);
    glass.push_back(within(m, {0, -0.01f, -0.5f}, {0.88f, 0.82f, 0.02f}));
}

void paintKnife(Renderer& r, GameObject& knife, int skin) {
    const glm::mat4 m = knife.transform().localToWorldMatrix();
    const glm::vec3 s = knife.transform().lossyScale();
    // The model's own unit: the knife's length is set by its box, not by its scale.
    const glm::mat4 f = glm::scale(
        m, glm::vec3(1.f / std::max(s.x, 1e-3f), 1.f / std::max(s.y, 1e-3f), 1.f / std::max(s.z, 1e-3f)));
    const Color blade = knifeBladeColor(skin), handle = knifeHandleColor(skin);
    r.box(within(f, {0, 0.01f, 0.33f}, {0.03f, 0.12f, 0.6f}), blade);
    r.box(within(f, {0, -0.058f, 0.33f}, {0.034f, 0.022f, 0.6f}), Color::white());
    r.box(glm::scale(glm::rotate(glm::translate(f, {0, -0.005f, 0.63f}), 0.785398f, {1, 0, 0}),
                     {0.031f, 0.095f, 0.095f}),
          blade);
    r.box(within(f, {0, 0, 0.02f}, {0.07f, 0.2f, 0.05f}), Color::rgb(0x455A64));
    r.box(within(f, {0, 0, -0.2f}, {0.07f, 0.11f, 0.4f}), handle);
    r.box(within(f, {0, 0, -0.405f}, {0.08f, 0.12f, 0.03f}), Color::rgb(0x455A64));
}

int activeSkin(GameObject& knife) {
    for (Transform* c : knife.transform().children()) {
        const std::string& n = c->gameObject().name();
        if (n.size() == ObjectName::SkinPrefix.size() + 2 && n.starts_with(ObjectName::SkinPrefix) &&
            c->gameObject().activeSelf())
            return (n[4] - '0') * 10 + (n[5] - '0');
    }
    return 0;
}

void paintGround(Renderer& r, GameObject& go) {
    if (const BoxCollider* c = solidBox(go)) {
        const glm::mat4 m = boxModel(c->worldBox());
        r.box(m, kGround);
        r.box(within(m, {0, 0.44f, -0.5f}, {1.f, 0.06f, 0.02f}), kGroundEdge);
    }
}

void paintSlit(Renderer& r, GameObject& go) {
    const glm::vec3 p = go.transform().position();
    const float tilt = glm::radians(go.transform().eulerAngles().z);
    r.box(glm::scale(glm::rotate(glm::translate(glm::mat4(1.f), {p.x, p.y, p.z - 0.02f}), tilt, {0, 0, 1}),
                     {0.3f, 0.045f, 0.02f}),
          Color::rgb(0x3E2A14));
}

// A prop in its art; false when its art is a plain box.
bool paintProp(Renderer& r, GameObject& go, const PropKind& kind) {
    switch (kind.art) {
    case PropArt::Ground:
        paintGround(r, go);
        return true;
    case PropArt::Pipe:
    case PropArt::Portal:
    case PropArt::SandPile:
        break;
    }
    return false;
}

int equippedSandSkin() {
    if (!ZenkPlayer::IsInitialized()) return 0;
    const ZenkItemData* item = ZenkPlayer::Instance().GetEquippedItem(CategoryMain::Particle);
    return item ? item->itemID : 0;
}

} // namespace

void StagePainter::paint(Engine& engine, Renderer& r) {
    const SandPalette sand = sandPalette(equippedSandSkin());
    const Rect view{0, 0, r.viewWidth(), r.viewHeight()};
    r.gradient(view, Color::rgb(0x7EC8F0), Color::rgb(0xDDF3FF));
    Camera* cam = Camera::main(engine);
    if (!cam) return;
    useCamera(r, *cam);

    glass_.clear();
    auto paintOne = [&](GameObject& go) {
        const std::string& tag = go.tag();
        if (const PropKind* kind = propKind(tag); kind && paintProp(r, go, *kind)) return;
        if (tag == TagName::Sandbag) {
            paintBag(r, go);
        } else if (tag == TagName::Bucket) {
            paintBucket(r, go, sand, glass_);
        } else if (go.name() == ObjectName::Slit) {
            paintSlit(r, go);
        } else if (tag == TagName::KnifePivot) {
            paintKnife(r, go, activeSkin(go));
        } else if (const BoxCollider* c = solidBox(go)) {
            r.box(boxModel(c->worldBox()), Color::rgb(0xB0BEC5));
        }
    };
    for (GameObject* root : engine.world().roots())
        forEachActive(*root, paintOne);

    const SandPalette confetti = confettiPalette();
    const float time = static_cast<float>(engine.time().time);
    for (ParticleEmitter* e : ParticleWorld::of(engine).emitters()) {
        if (!e || e->particleCount() == 0) continue;
        const bool win = e->gameObject().compareTag(TagName::WinEffect);
        r.particles(e->view(), win ? &confetti : &sand, time, win ? 2.2f : 1.15f, win ? 0.f : 1.f / 40.f,
                    win);
    }
    // The bucket's front is glass, so the sand inside shows; drawn last over what is behind it.
    for (const glm::mat4& m : glass_)
        r.box(m, Color{0.82f, 0.92f, 1.f, 0.1f});
}

} // namespace sb
