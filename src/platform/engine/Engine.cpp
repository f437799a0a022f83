#include "platform/engine/Engine.h"

#include "platform/serial/AtomicFile.h"

#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <string>

namespace sb {

namespace {
// The engine in use. Not game state: it is how class-wide accessors reach the context. One per
// thread, so that a tool may run several headless games side by side, each on its own thread.
thread_local Engine* g_current = nullptr;
} // namespace

std::size_t detail::nextClassStateId() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

Engine::Engine(Options options)
    : options_(std::move(options)), resources_(registry_, log_),
      settings_(std::make_unique<StoredSettings>()), random_(options_.seed) {
    previous_ = g_current;
    g_current = this;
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
    scheduler_ = std::make_unique<Scheduler>(*this);
    world_ = std::make_unique<World>(*this);
}

Engine::~Engine() {
    // Objects first: their destroyed hooks may still use every service.
    world_->clear();
    scheduler_->clear();
    tweens_.clear();
    systems_.clear();
    world_.reset();
    classStates_.clear();
    if (g_current == this) g_current = previous_;
}

Engine& Engine::current() {
    assert(g_current && "no engine");
    return *g_current;
}

Engine* Engine::currentOrNull() {
    return g_current;
}

void Engine::frame(float realDelta) {
    Engine* const saved = g_current;
    g_current = this;
    realDelta = std::max(0.f, realDelta);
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
    const float frameDelta = time_.deltaTime;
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
    if (quitRequested_ && !quitDelivered_) quit();
    g_current = saved;
}

void Engine::runFrames(int n) {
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
    quitDelivered_ = true;
    quitRequested_ = true;
    world_->forEachLiveComponent(
        [&](Component& c) { world_->guard(c, "onApplicationQuit", [&] { c.onApplicationQuit(); }); });
}

} // namespace sb
