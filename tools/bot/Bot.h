#pragma once

// Headless play of single stages for the designers' bot: a trial boots the game at a level,
// replays what leads to the stage, plays one plan and reads how the stage ended.

#include "app/Script.h"

#include <glm/vec2.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sb::bot {

// What the player does before the cut, on stages with boards or a cube.
struct Prep {
    enum class Kind { None, Hold, Drag, Tap };
    Kind kind = Kind::None;
    glm::vec2 from{0.f}, to{0.f};
    double seconds = 0.0; // Hold: how long the group is held
    std::string target;   // Tap: the object pressed
};

struct Plan {
    enum class Side { Right, Left, Both };
    Side side = Side::Right;
    float y = 2.2f;      // height of the (first) stab
    float leftY = 2.05f; // Both: height of the stab into the left face
    float depth = 2.1f;  // knife x at the deepest point of a right stab (mirrored for the left)
    float speed = 6.f;   // drag speed, world units per second
    double delay = 0.1;  // from the stage's start (or the end of the prep) to the cut
    Prep prep;
    std::vector<float> extraStabs; // further right stabs, 1.4 s apart (the careless plan)
    // When set, the gesture follows this world path from the knife's rest instead of `side`
    // (slashes and other shapes of cut); `name` then describes it.
    std::vector<glm::vec2> path;
    std::string name;
    std::string describe() const;
};

struct Outcome {
    bool won = false;
    bool failed = false;
    int spare = 0;
    int budget = 0;
    float fill = 0.f;         // the least filled bucket, percent
    float required = 0.f;     // its requirement
    double wonAt = 0.0;       // game time the completion panel showed
    std::vector<float> fills; // every bucket of the stage, percent, in the order of the stage
    int candies = 0;          // objects tagged "seker" (candies) or "coin" in the stage
    int candiesLeft = 0;      // those the sand has not knocked away
};

struct StageInfo {
    int level = 0;
    int index = 0; // 0-based
    std::string path;
    int maxStabs = 0;
    bool bonus = false;
};

std::vector<StageInfo> stagesOfLevel(const std::filesystem::path& content, int level);

// Boots at `level`, applies `prefix` (screen steps that lead to the stage, empty for the
// first), or loads stage `stage` directly when `isolate`; then plays `plan` from `start`.
// `script` receives the whole run's steps. `content` is the content folder the game reads (empty:
// the shipped one).
Outcome runTrial(int level, int stage, const std::vector<ScriptStep>& prefix, double start, bool isolate,
                 const Plan* plan, double maxSeconds, std::vector<ScriptStep>* script = nullptr,
                 const std::filesystem::path& content = {});

// Many trials of one stage loaded alone (as runTrial with `isolate` and no prefix): the game is booted
// and the stage loaded once, and each trial plays in a forked copy of that moment, which holds the
// same state a fresh trial reaches there, so the outcomes are those of runTrial. Falls back to
// runTrial when a copy cannot be made. One thread uses an object at a time.
class StageTrials {
public:
    StageTrials(int level, int stage, const std::filesystem::path& content = {});
    ~StageTrials();
    StageTrials(const StageTrials&) = delete;
    StageTrials& operator=(const StageTrials&) = delete;

    Outcome play(const Plan& plan, double start, double maxSeconds);

private:
    struct Held;
    int level_, stage_;
    std::filesystem::path content_;
    std::unique_ptr<Held> held_;
};

// Plays a stored script alone and reports stage `stage` of `level`.
Outcome playScript(int level, int stage, const std::vector<ScriptStep>& steps, double extraSeconds);

// The preps the stage offers: none, and one per board group, drag board and cube.
std::vector<Prep> prepsOf(int level, int stage, const std::vector<ScriptStep>& prefix, double start,
                          bool isolate, const std::filesystem::path& content = {});

std::string scriptText(const std::vector<ScriptStep>& steps);

// The bag's box on the stage loaded alone, in world units: its faces' x and its bottom and top y.
struct BagBox {
    float left = 0.4f, right = 1.6f, bottom = 2.f, top = 4.f;
};
BagBox bagOf(int level, int stage, const std::filesystem::path& content = {});

// Where the knife rests at a stage's start (world units).
inline constexpr glm::vec2 kKnifeRest{3.2f, 3.f};

} // namespace sb::bot
