/*
 * Passes a component's requests on to the engine of the world its object is in, and hands its
 * routines and delayed calls to that engine's scheduler. The service getters need an object that
 * is already in a world, while the scheduling calls check for one and do nothing without it. Both
 * need the owner, which is set when the component is attached.
 */
#include "platform/scene/Component.h"

#include "platform/context/EngineContext.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/time/Scheduler.h"

#include <cassert>

namespace sb {

EngineContext& Component::engine() const {
    assert(owner_ && owner_->world() && "a component outside any world has no engine");
    return owner_->world()->engine();
}

Time& Component::time() const {
    return engine().time();
}
Log& Component::log() const {
    return engine().log();
}
StoredSettings& Component::settings() const {
    return engine().settings();
}
World& Component::world() const {
    return engine().world();
}
Tweens& Component::tweens() const {
    return engine().tweens();
}
Input& Component::input() const {
    return engine().input();
}
Random& Component::random() const {
    return engine().random();
}
Resources& Component::resources() const {
    return engine().resources();
}

Transform& Component::transform() const {
    return owner_->transform();
}

const std::string& Component::name() const {
    return owner_->name();
}

// A component marked by itself reads as destroyed even while its object lives on.
bool Component::isDestroyed() const {
    return markedDestroy_ || (owner_ && owner_->isDestroyed());
}

// The flag is written before the world is told, as the refresh receives only the component.
void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (owner_ && owner_->world()) owner_->world()->refreshComponent(*this);
}

namespace {
// Null when the object is in no world.
Scheduler* schedulerOf(const Component& c) {
    World* w = c.gameObject().world();
    return w ? &w->engine().scheduler() : nullptr;
}
} // namespace

void Component::startRoutine(Routine routine) {
    Scheduler* s = schedulerOf(*this);
    // Like the phone engine: a routine cannot start on an inactive object.
    if (!s || !owner_->activeInHierarchy() || destroyed_) return;
    s->start(*this, std::move(routine));
}

void Component::stopAllRoutines() {
    if (Scheduler* s = schedulerOf(*this)) s->stopAll(*this);
}

// On an inactive object fn is dropped, not postponed; the component's own enabled flag is not
// checked here.
void Component::invoke(std::function<void()> fn, float delay, std::string_view tag) {
    Scheduler* s = schedulerOf(*this);
    if (!s || !owner_->activeInHierarchy() || destroyed_) return;
    s->invoke(*this, std::move(fn), delay, tag);
}

void Component::cancelInvoke(std::string_view tag) {
    if (Scheduler* s = schedulerOf(*this)) s->cancelInvoke(*this, tag);
}

bool Component::isInvoking(std::string_view tag) const {
    Scheduler* s = schedulerOf(*this);
    return s && s->isInvoking(*this, tag);
}

} // namespace sb
