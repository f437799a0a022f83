#pragma once

// Whole-game runs: the real content and scene "Main" on the headless loop, with pointer input
// written as scripts of screen points.

#include "app/GameApp.h"
#include "app/Script.h"
#include "core/EventManager.h"

#include <glm/vec2.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sb::scenario {

struct Raised {
    std::int64_t frame = 0;
    double time = 0.0;
    std::string name;
    EventParam p;
};

// One knife gesture: press where the knife rests, follow the world points (plane z = 0) at
// `speed` units per second, let go.
struct Cut {
    double at = 0.0;
    std::vector<glm::vec2> path;
    float speed = 6.f;
    bool release = true;
};

class Scenario {
public:
    // A copy of the shipped content in a fresh folder, so runs never share stored settings.
    // `inventory` is the stored form of the player's items.
    explicit Scenario(std::string adsProfile = "fill", int startLevel = 0, std::string inventory = {});
    ~Scenario();

    Engine& engine() { return app_->engine(); }
    GameApp& app() { return *app_; }

    // Script steps for the gestures, in screen pixels of the main camera.
    std::vector<ScriptStep> script(const std::vector<Cut>& cuts);
    // Queues the gestures' steps; each is applied before the first frame that reaches its time.
    void play(const std::vector<Cut>& cuts);
    void press(const std::string& path);
    void runFor(double seconds);
    // Runs until the event has been raised (true) or the time is up (false).
    bool runUntil(std::string_view event, double maxSeconds);

    bool active(const std::string& path);
    int count(std::string_view event) const;
    const Raised* first(std::string_view event) const;
    std::vector<std::string> analytics(const char* type) const;
    int storedInt(const char* key, int fallback = 0);

    std::vector<Raised> raised;
    std::filesystem::path root;

private:
    void frame();
    std::unique_ptr<GameApp> app_;
    std::vector<ScriptStep> pending_;
};

// Helpers the scenario files share.
template <class T>
T* find(Scenario& s) {
    return s.engine().world().findObjectOfType<T>(true);
}

inline double now(Scenario& s) {
    return s.engine().time().time;
}

// The level from its first stage, then on to stage `stage` the way the level selector goes.
void open(Scenario& s, int stage);

// A finger held on a world point (plane z = 0) for the time given, then lifted.
void hold(Scenario& s, glm::vec2 at, double seconds);

} // namespace sb::scenario
