/*
 * Moves single coordinates of objects along easing curves, one step per update. The start value is
 * read when move is called, and the tween joins a shared list. Killing a tween or losing its
 * object only flags it; update skips flagged tweens and erases them after its walk, so callbacks
 * can kill or start tweens while it runs.
 */
#include "platform/tween/Tweens.h"

#include <tweeny/tweeny.h>

#include <algorithm>

namespace sb {

struct Tweens::Tween {
    Id id = 0;
    ObjRef target;
    Axis axis = Axis::X;
    bool local = false;
    float duration = 0.f;
    float elapsed = 0.f;
    tweeny::tween<float> curve;
    std::function<void()> onComplete;
    bool killed = false;
};

namespace {
// The length of 1000 is only nominal: update seeks by a fraction from 0 to 1, and the real
// duration stays in the tween.
tweeny::tween<float> makeCurve(float from, float to, Ease ease) {
    auto t = tweeny::from(from).to(to).during(1000);
    switch (ease) {
    case Ease::Linear:
        t.via(tweeny::easing::linear);
        break;
    case Ease::OutQuad:
        t.via(tweeny::easing::quadraticOut);
        break;
    case Ease::InOutQuad:
        t.via(tweeny::easing::quadraticInOut);
        break;
    case Ease::OutCubic:
        t.via(tweeny::easing::cubicOut);
        break;
    }
    return t;
}

void setCoordinate(Transform& t, Axis axis, bool local, float value) {
    // The position is read afresh and one component replaced, so tweens on X and Y of the same
    // object can run side by side.
    glm::vec3 p = local ? t.localPosition() : t.position();
    p[static_cast<int>(axis)] = value;
    if (local) {
        t.setLocalPosition(p);
    } else {
        t.setPosition(p);
    }
}
} // namespace

Tweens::Id Tweens::move(GameObject& go, Axis axis, float to, float duration, std::function<void()> onComplete,
                        Ease ease, bool local) {
    auto tw = std::make_shared<Tween>();
    tw->id = nextId_++;
    tw->target = ObjRef(go);
    tw->axis = axis;
    tw->local = local;
    tw->duration = std::max(0.f, duration);
    // Read in the same space that update writes to; otherwise a child of a moved parent would jump
    // on the first step.
    const glm::vec3 p = local ? go.transform().localPosition() : go.transform().position();
    tw->curve = makeCurve(p[static_cast<int>(axis)], to, ease);
    tw->onComplete = std::move(onComplete);
    tweens_.push_back(tw);
    return tw->id;
}

void Tweens::kill(Id id) {
    for (auto& t : tweens_) {
        if (t->id == id) t->killed = true;
    }
}

void Tweens::killAll(const GameObject& go) {
    for (auto& t : tweens_) {
        if (t->target.get() == &go) t->killed = true;
    }
}

bool Tweens::isActive(Id id) const {
    return std::any_of(tweens_.begin(), tweens_.end(),
                       [&](const auto& t) { return t->id == id && !t->killed; });
}

void Tweens::update(float dt) {
    // Callbacks may start new tweens: walk a snapshot of the current ones.
    const std::vector<std::shared_ptr<Tween>> current = tweens_;
    // The snapshot shares ownership, so a tween outlives a clear made by a callback. One killed by
    // an earlier callback is skipped here, and one started by a callback first advances in the
    // next update.
    for (const auto& tw : current) {
        if (tw->killed) continue;
        GameObject* go = tw->target.get();
        if (!go) {
            tw->killed = true;
            continue;
        }
        tw->elapsed += dt;
        // Duration 0 counts as finished without dividing. With duration 0.5 and elapsed 0.6 the
        // ratio 1.2 is capped at 1, so a late frame does not overshoot the target.
        const float progress = tw->duration <= 0.f ? 1.f : std::min(1.f, tw->elapsed / tw->duration);
        setCoordinate(go->transform(), tw->axis, tw->local, tw->curve.seek(progress));
        if (progress >= 1.f) {
            // Set before the callback, so isActive is already false for this tween inside it.
            tw->killed = true;
            if (tw->onComplete) tw->onComplete();
        }
    }
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return t->killed; }),
                  tweens_.end());
}

} // namespace sb
