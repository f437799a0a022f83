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
// Returns the game time the stage was loaded at.
double open(Scenario& s, int stage);

// A finger held on a world point (plane z = 0) for the time given, then lifted.
void hold(Scenario& s, glm::vec2 at, double seconds);

// The winning scripts tools/bot stores as scripts/levelN_stageK_win.jsonl (K from 1): from the
// start of level N, the stages before K won with Continue between them, then stage K.
struct StoredScript {
    std::filesystem::path file;
    int level = 0;
    int stage = 0; // 0-based
};
std::vector<StoredScript> storedScripts();
// The script's steps; a missing or unreadable file fails the test and gives none.
std::vector<ScriptStep> loadStored(int level, int stage);

// A stored script cut where its own stage begins.
struct StagePlay {
    std::vector<ScriptStep> lead; // the stages before, up to the last Continue
    std::vector<ScriptStep> prep; // boards held or dragged, cubes tapped
    std::vector<ScriptStep> cut;  // the final knife gesture, press to release
    double loadedAt = 0.0;        // game time the stage was loaded at
    double stageStart = 0.0;      // when the camera has arrived over the stage
};
StagePlay splitStored(const std::vector<ScriptStep>& steps);

// The steps moved by whole frames so that the first falls due at `at` or within a frame after:
// each keeps its place within its frame, so a fast gesture keeps one step per frame.
std::vector<ScriptStep> movedTo(std::vector<ScriptStep> steps, double at);

// The stage records' slots: stages[level - 1][stage] is the stage's cut count.
std::vector<std::vector<int>> recordedCuts();

} // namespace sb::scenario
