#pragma once

#include "platform/content/Registry.h"
#include "platform/content/Resources.h"
#include "platform/content/SceneContent.h"
#include "platform/context/EngineContext.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/storage/StoredSettings.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "platform/time/Time.h"
#include "platform/tween/Tweens.h"
#include "platform/util/Random.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace sb {

// The engine: owns the scene graph, time, stored settings, resources, log, scheduler, tweens and
// systems, and runs the frame loop. The folders of the engine see it as its EngineContext.
class Engine : public EngineContext {
public:
    using Options = EngineOptions;

    explicit Engine(Options options);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // The engine in use; the most recently created one that still exists. Only the entry
    // points that have no object to ask (class-wide instances of the game) use it.
    static Engine& current();
    static Engine* currentOrNull();

    // One frame of the loop, with this much real time elapsed since the last one.
    void frame(float realDelta);
    // Headless: n frames of a fixed 1/60 s.
    void runFrames(int n);
    static constexpr float kHeadlessStep = 1.f / 60.f;

    // Application notifications, delivered to every active and enabled component.
    void applicationPause(bool paused);
    void applicationFocus(bool focused);
    // Another screen in front of the game, as a phone's full-screen ad is: the game hears that it
    // lost focus and was paused, and while the screen stays its frames run without game time (no
    // physics step, no game-time wait runs down, nothing moves) and without touches, which go to
    // the screen in front; real time, the systems and the drawing go on. When it goes, the game
    // is resumed and gets focus back.
    void setCovered(bool covered) override;
    void quit();
    bool quitRequested() const { return quitRequested_; }
    void requestQuit() { quitRequested_ = true; }

private:
    EngineContext* previous_ = nullptr;
    Log log_;
    Registry registry_;
    Resources resources_;
    SceneContent sceneContent_;
    std::unique_ptr<StoredSettings> settings_;
    Time time_;
    Clock clock_;
    Random random_;
    Input input_;
    Tweens tweens_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<World> world_;
    double physicsAccumulator_ = 0.0;
    bool quitRequested_ = false;
    bool quitDelivered_ = false;
};

} // namespace sb
