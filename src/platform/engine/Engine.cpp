/*
 * Builds the services of one engine, publishes them through the context's pointers and runs the
 * frame loop over them. Each frame advances the clocks first and then passes control in a fixed
 * order to input, systems, world, scheduler and tweens. A per-thread slot names the engine in use:
 * the constructor takes it, frame() borrows it and the destructor gives it back. Application
 * notifications reach components through the world's guard, outside the numbered phases.
 */
#include "platform/engine/Engine.h"

#include "platform/serial/AtomicFile.h"
#include "platform/ui/EventSystem.h"

#include <cstdlib>

#include <algorithm>
#include <cassert>
#include <string>

namespace sb {

// The options are moved into the base, so everything after that reads options_ and not the
// parameter. Members are built in the order the class declares them, which puts log_ and registry_
// before the services that take references to them.
Engine::Engine(Options options)
    : EngineContext(std::move(options)), resources_(registry_, log_), sceneContent_(registry_, resources_),
      settings_(std::make_unique<StoredSettings>()), random_(options_.seed) {
    s_.time = &time_;
    s_.log = &log_;
    s_.settings = settings_.get();
    s_.resources = &resources_;
    s_.registry = &registry_;
    s_.tweens = &tweens_;
    s_.random = &random_;
    s_.clock = &clock_;
    s_.input = &input_;
    // Remembers the engine that held the slot, so that destroying a newer engine first hands the
    // slot back to the older one.
    previous_ = inUseSlot();
    inUseSlot() = this;
    resources_.setContentDir(options_.contentDir);
    if (!options_.dataDir.empty()) {
        // Saves that a kill interrupted leave their temporary file behind; none is in use yet.
        if (const std::size_t n = removeStaleTemporariesIn(options_.dataDir); n > 0)
            log_.info("removed " + std::to_string(n) + " temporary file(s) of interrupted saves from " +
                      options_.dataDir.string());
        settings_->open(options_.dataDir, log_);
    }
    if (const char* pinned = std::getenv("SANDBAG_CLOCK"); pinned && *pinned) {
        const Clock::Parsed p = Clock::parseInstant(pinned);
        if (p.instant)
            clock_.setFixedNow(*p.instant);
        else
            log_.error("SANDBAG_CLOCK: " + p.error + "; the real clock is used");
    }
    // The callback looks up world_ only when a step runs, which lets the scheduler exist before
    // the world does.
    scheduler_ = std::make_unique<Scheduler>(
        time_, [this](Component& owner, const char* what, const std::function<void()>& step) {
            world_->guard(owner, what, step);
        });
    s_.scheduler = scheduler_.get();
    // s_.world is still null while the World constructor runs, so nothing called from there may
    // use world(). The other services are already set.
    world_ = std::make_unique<World>(*this, sceneContent_);
    world_->setObjectDestroyedObserver([this](GameObject& go) { tweens_.killAll(go); });
    s_.world = world_.get();
    pointerRouting_ = [this] { EventSystem::of(*this); };
}

Engine::~Engine() {
    // Objects first: their destroyed hooks may still use every service.
    world_->clear();
    // The emptied world outlives the scheduler's queue and the systems, since scheduled steps are
    // guarded through world_.
    scheduler_->clear();
    tweens_.clear();
    systems_.clear();
    world_.reset();
    classStates_.clear();
    s_.world = nullptr;
    // An engine that no longer holds the slot leaves it alone.
    if (inUseSlot() == this) inUseSlot() = previous_;
}

Engine& Engine::current() {
    assert(inUseSlot() && "no engine");
    return static_cast<Engine&>(*inUseSlot());
}

Engine* Engine::currentOrNull() {
    return static_cast<Engine*>(inUseSlot());
}

void Engine::frame(float realDelta) {
    // Restored at the end, so an engine whose frame runs inside another's does not keep the slot.
    EngineContext* const saved = inUseSlot();
    inUseSlot() = this;
    realDelta = std::max(0.f, realDelta);
    // Real time is kept whole while game time is capped and scaled: a 2 s stall at timeScale 0.5
    // adds 2 to unscaledTime but about 0.167 to time.
    time_.unscaledDeltaTime = realDelta;
    // Long stalls (a debugger, a suspended window) do not become one giant game step.
    time_.deltaTime = covered_ ? 0.f : std::min(realDelta, 1.f / 3.f) * time_.timeScale;
    time_.unscaledTime += realDelta;
    time_.time += time_.deltaTime;
    ++time_.frameCount;

    // Systems are walked by index: a hook may make one (get-or-create) during any phase.
    // 1. input
    if (covered_)
        input_.discard();
    else
        input_.dispatch();
    for (std::size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->beforeFrame();
    // 2. before-first-frame hooks
    world_->runStarts();
    // 3. physics steps on the fixed step, as many as game time needs
    physicsAccumulator_ += time_.deltaTime;
    // Each physics step puts the fixed step in deltaTime for its hooks; this value is put back
    // afterwards for the later phases.
    const float frameDelta = time_.deltaTime;
    // What is left carries over: with a fixed step of 0.02, an empty accumulator and 0.05 of game
    // time, two steps run and 0.01 stays. The small tolerance lets a sum that rounding left just
    // short still count as a full step.
    while (physicsAccumulator_ >= time_.fixedDeltaTime - 1e-7) {
        physicsAccumulator_ -= time_.fixedDeltaTime;
        time_.inFixedStep = true;
        time_.deltaTime = time_.fixedDeltaTime;
        time_.fixedTime += time_.fixedDeltaTime;
        world_->runPhysicsHooks();
        for (std::size_t i = 0; i < systems_.size(); ++i)
            systems_[i]->physicsStep(time_.fixedDeltaTime);
        time_.inFixedStep = false;
        time_.deltaTime = frameDelta;
    }
    // 4. per-frame hooks
    world_->runFrameHooks();
    // 5. routines and delayed calls
    scheduler_->runDue();
    for (std::size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->afterFrameHooks();
    // 6. particles
    for (std::size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->particleStep(time_.deltaTime);
    // 7. tweens
    tweens_.update(time_.deltaTime);
    // 8. end of frame, then destruction
    scheduler_->runEndOfFrame();
    for (std::size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->endOfFrame();
    world_->endOfFrame();
    // 9. render
    for (std::size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->render();
    // A request made during any phase is delivered here, after the frame has finished its work.
    if (quitRequested_ && !quitDelivered_) quit();
    inUseSlot() = saved;
}

void Engine::runFrames(int n) {
    // Stops early once quit was delivered: a request in the third of ten frames means three frames
    // run.
    for (int i = 0; i < n && !quitDelivered_; ++i)
        frame(kHeadlessStep);
}

void Engine::applicationPause(bool paused) {
    world_->forEachLiveComponent(
        [&](Component& c) { world_->guard(c, "onApplicationPause", [&] { c.onApplicationPause(paused); }); });
}

void Engine::applicationFocus(bool focused) {
    world_->forEachLiveComponent([&](Component& c) {
        world_->guard(c, "onApplicationFocus", [&] { c.onApplicationFocus(focused); });
    });
    for (std::size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->applicationFocus(focused);
}

void Engine::setCovered(bool covered) {
    // A repeated call sends nothing, so components hear each change once. The flag changes before
    // the notifications, and hooks that ask covered() get the new state.
    if (covered == covered_) return;
    covered_ = covered;
    if (covered) {
        applicationFocus(false);
        applicationPause(true);
    } else {
        applicationPause(false);
        applicationFocus(true);
    }
}

void Engine::quit() {
    if (quitDelivered_) return;
    // Set before the hooks run, so a hook that calls quit() returns at once instead of starting
    // the round again.
    quitDelivered_ = true;
    quitRequested_ = true;
    world_->forEachLiveComponent(
        [&](Component& c) { world_->guard(c, "onApplicationQuit", [&] { c.onApplicationQuit(); }); });
}

} // namespace sb
