/*
 * Runs the whole game headless for a test, on a private copy of the content with a data directory
 * of its own. Cuts given in world units become timed pointer steps, which play() queues and
 * frame() hands to the input just before it advances the game by one fixed step; the waiting
 * helpers all go through frame(). Once the game has booted, each raised event is recorded with its
 * frame and time, and the queries read that record. The functions at the end load stored winning
 * scripts, split them at the last stage and shift them in time.
 */
#include "ScenarioFixture.h"

#include "core/LevelManager.h"

#include "analytics/Analytics.h"
#include "platform/camera/Camera.h"
#include "platform/ui/EventSystem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <tuple>

namespace sb::scenario {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Looks through this one array and not into children. The result points into the document, so
// adding to the array can invalidate it.
json* findObject(json& objects, const std::string& name) {
    for (auto& o : objects) {
        if (o.value("name", "") == name) return &o;
    }
    return nullptr;
}

// Does nothing when the component is already there. The assertion leaves only this function: a
// null object marks the test as failed and the caller carries on.
void ensureComponent(json* object, const char* type) {
    ASSERT_NE(object, nullptr) << type;
    json& comps = (*object)["components"];
    for (const auto& c : comps) {
        if (c.value("type", "") == type) return;
    }
    comps.push_back({{"type", type}});
}

} // namespace

// The order matters: the scene is patched and the settings are seeded before the game boots and
// reads them. The observer comes last, so events raised during boot are not recorded.
Scenario::Scenario(std::string adsProfile, int startLevel, std::string inventory) {
    root = fs::temp_directory_path() / ("sandbag-scenario-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    fs::copy(SANDBAG_CONTENT_DIR, root / "content", fs::copy_options::recursive);
    // The camera move and the touch area's pointer handler belong in "Main"; a scene that does
    // not have them yet gets them here.
    const fs::path mainScene = root / "content" / "scenes" / "Main.json";
    json scene = json::parse(std::ifstream(mainScene));
    ensureComponent(findObject(scene["objects"], "Main Camera"), "CameraMovement");
    json* canvas = findObject(scene["objects"], "UICanvas");
    // A missing canvas is passed on as null so that ensureComponent reports it.
    ensureComponent(canvas ? findObject((*canvas)["children"], "KnifeMovementImage") : nullptr,
                    "PointerDrag");
    // The temporary stream closes at the end of the statement, so the file is complete before an
    // engine reads it.
    std::ofstream(mainScene) << scene.dump(2);

    if (startLevel > 0 || !inventory.empty()) {
        // A short-lived engine on the same data directory stores the values, as if an earlier run
        // had saved them. It is gone at the end of the block, before the game opens that
        // directory.
        Engine::Options o;
        o.contentDir = root / "content";
        o.dataDir = root / "data";
        fs::create_directories(o.dataDir);
        Engine pre(o);
        if (startLevel > 0) pre.settings().setInt("Level", startLevel);
        if (!inventory.empty()) pre.settings().setString("ZenkStorePlayerData", inventory);
    }

    RunOptions options;
    options.headless = true;
    options.quiet = true;
    options.contentDir = root / "content";
    options.dataDir = root / "data";
    options.adsProfile = std::move(adsProfile);
    options.firstScene = "Main";
    app_ = std::make_unique<GameApp>(options);
    std::string error;
    // A fatal assertion cannot be used in a constructor, so a failed boot is only recorded here.
    if (!app_->boot(error)) ADD_FAILURE() << error;
    EventManager::SetRaiseObserver([this](std::string_view name, const EventParam& p) {
        const Time& t = engine().time();
        raised.push_back({t.frameCount, t.time, std::string(name), p});
    });
}

// The observer holds this object's address and writes to raised, so it goes first, before the game
// shuts down. The files go last, when the game no longer uses them; the error code keeps a failed
// removal from throwing in a destructor.
Scenario::~Scenario() {
    EventManager::SetRaiseObserver({});
    app_.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
}

// World points are projected through the camera as it stands at this call; a later camera move
// does not correct them. Without a camera the world coordinates are used as they are.
std::vector<ScriptStep> Scenario::script(const std::vector<Cut>& cuts) {
    Camera* cam = Camera::main(engine());
    auto screen = [cam](glm::vec2 w) {
        const glm::vec3 s = cam ? cam->worldToScreenPoint({w.x, w.y, 0.f}) : glm::vec3(w, 0.f);
        return glm::vec2(s.x, s.y);
    };
    std::vector<ScriptStep> steps;
    auto add = [&](double at, const char* phase, glm::vec2 world) {
        ScriptStep s;
        s.at = at;
        s.pointer = phase;
        const glm::vec2 px = screen(world);
        s.x = px.x;
        s.y = px.y;
        steps.push_back(s);
    };
    constexpr double frame = 1.0 / 60.0;
    for (const Cut& cut : cuts) {
        if (cut.path.empty()) continue;
        // Each cut starts at its own time, not after the one before it, so cuts can overlap.
        double t = cut.at;
        add(t, "down", cut.path.front());
        const float step = cut.speed * static_cast<float>(frame);
        for (std::size_t i = 1; i < cut.path.size(); ++i) {
            const glm::vec2 a = cut.path[i - 1], b = cut.path[i];
            const float length = glm::length(b - a);
            // Rounded up, so the pointer never moves faster than the cut's speed. At speed 6 a
            // frame covers 0.1; a length of 0.95 takes 10 drags of 0.095. Two equal points still
            // give one drag.
            const int n = std::max(1, static_cast<int>(std::ceil(length / step)));
            for (int k = 1; k <= n; ++k) {
                t += frame;
                add(t, "drag", a + (b - a) * (static_cast<float>(k) / static_cast<float>(n)));
            }
        }
        // The release follows one frame after the last move. Without it the pointer stays down.
        if (cut.release) add(t + frame, "up", cut.path.back());
    }
    return steps;
}

// Step times are absolute game time, so a cut set in the past is played at once. The stable sort
// keeps the order of steps with equal times, whether they come from one call or from several.
void Scenario::play(const std::vector<Cut>& cuts) {
    auto steps = script(cuts);
    pending_.insert(pending_.end(), steps.begin(), steps.end());
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
}

void Scenario::frame() {
    const double now = engine().time().time;
    std::size_t used = 0;
    // The small tolerance keeps a step from slipping a frame when its sum of sixtieths lands just
    // above the clock. All steps that are due go in together, before the game's frame, which can
    // then react to them.
    while (used < pending_.size() && pending_[used].at <= now + 1e-9) {
        const ScriptStep& s = pending_[used++];
        const PointerPhase phase = s.pointer == "down"
                                       ? PointerPhase::Down
                                       : (s.pointer == "up" ? PointerPhase::Up : PointerPhase::Drag);
        engine().input().push({phase, s.id, {s.x, s.y}});
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    app_->frame(Engine::kHeadlessStep);
}

// Pushes both phases at once, past the queue of play(), and runs no frame itself: the caller has
// to advance the game. If no press point is found the test fails and nothing is pushed.
void Scenario::press(const std::string& path) {
    glm::vec2 point{0.f};
    ASSERT_TRUE(findPressPoint(engine(), path, point)) << path;
    engine().input().push({PointerPhase::Down, 0, point});
    engine().input().push({PointerPhase::Up, 0, point});
}

void Scenario::runFor(double seconds) {
    // A part of a frame counts as a whole one: 0.51 s is 30.6 frames and runs 31. The small
    // subtraction keeps a rounding error from adding a frame to a whole number.
    const int frames = static_cast<int>(std::ceil(seconds * 60.0 - 1e-6));
    for (int i = 0; i < frames; ++i)
        frame();
}

bool Scenario::runUntil(std::string_view event, double maxSeconds) {
    // Events raised before the call do not count; only a new one ends the wait, right after the
    // frame that raised it.
    const int before = count(event);
    const int frames = static_cast<int>(std::ceil(maxSeconds * 60.0));
    for (int i = 0; i < frames; ++i) {
        frame();
        if (count(event) > before) return true;
    }
    return false;
}

// The first part of the path names a root object, the rest is looked up below it. When one root
// lacks the rest, other roots of the same name are still tried. A path that does not exist gives
// false, just like an inactive object.
bool Scenario::active(const std::string& path) {
    const auto slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (GameObject* r : engine().world().roots()) {
        if (r->name() != head) continue;
        if (slash == std::string::npos) return r->activeInHierarchy();
        if (Transform* t = r->transform().find(path.substr(slash + 1)))
            return t->gameObject().activeInHierarchy();
    }
    return false;
}

int Scenario::count(std::string_view event) const {
    int n = 0;
    for (const auto& r : raised)
        n += r.name == event ? 1 : 0;
    return n;
}

// The result points into raised, so read it before running more frames. Null when the event has
// not been raised.
const Raised* Scenario::first(std::string_view event) const {
    for (const auto& r : raised) {
        if (r.name == event) return &r;
    }
    return nullptr;
}

// Gives the level ids in the order of the log. An entry without one adds an empty string; an entry
// that does not parse to an object is skipped.
std::vector<std::string> Scenario::analytics(const char* type) const {
    std::vector<std::string> out;
    for (const auto& e : Analytics::EventLogSnapshot()) {
        auto j = json::parse(e, nullptr, false);
        if (j.is_object() && j.value("type", "") == type) out.push_back(j.value("level_id", ""));
    }
    return out;
}

int Scenario::storedInt(const char* key, int fallback) {
    return engine().settings().getInt(key, fallback);
}

// Returns the game time at which the stage was loaded, 0 for the first one. Stages count from 0.
double open(Scenario& s, int stage) {
    s.runFor(0.5);
    if (stage == 0) return 0.0; // the level's first stage comes with the scene
    const double at = now(s);
    find<LevelManager>(s)->LoadStage(stage, nullptr, false);
    s.runFor(0.5);
    return at;
}

// script() is used only to turn the point into pixels; its times are ignored and the input is
// pushed directly. A path of one point must give exactly a down and an up. The last three frames
// let the game handle the release.
void hold(Scenario& s, glm::vec2 at, double seconds) {
    const std::vector<ScriptStep> steps = s.script({Cut{0.0, {at}}});
    ASSERT_EQ(steps.size(), 2u);
    s.engine().input().push({PointerPhase::Down, 0, {steps[0].x, steps[0].y}});
    s.runFor(seconds);
    s.engine().input().push({PointerPhase::Up, 0, {steps[0].x, steps[0].y}});
    s.runFor(0.05);
}

std::vector<StoredScript> storedScripts() {
    std::vector<StoredScript> out;
    for (const auto& entry : fs::directory_iterator(fs::path(SANDBAG_TEST_DATA_DIR) / "scripts")) {
        const std::string file = entry.path().filename().string();
        int level = 0, stage = 0, end = 0;
        // sscanf already returns 2 once both numbers are read, whatever follows. %n is reached
        // only when the rest matches too, so comparing end with the length rejects other endings.
        // Names count stages from 1: level3_stage2_win.jsonl becomes level 3, stage 1.
        if (std::sscanf(file.c_str(), "level%d_stage%d_win.jsonl%n", &level, &stage, &end) == 2 &&
            end == static_cast<int>(file.size()))
            out.push_back({entry.path(), level, stage - 1});
    }
    // Directory iteration has no set order; sorting makes the list the same on each machine.
    std::sort(out.begin(), out.end(), [](const StoredScript& a, const StoredScript& b) {
        return std::tie(a.level, a.stage) < std::tie(b.level, b.stage);
    });
    return out;
}

namespace {
fs::path storedScriptFile(int level, int stage) {
    return fs::path(SANDBAG_TEST_DATA_DIR) / "scripts" /
           ("level" + std::to_string(level) + "_stage" + std::to_string(stage + 1) + "_win.jsonl");
}
} // namespace

// A missing or empty script fails the test without stopping it, and the caller gets an empty list.
std::vector<ScriptStep> loadStored(int level, int stage) {
    std::string error;
    auto steps = loadScript(storedScriptFile(level, stage), error);
    if (!steps || steps->empty()) {
        ADD_FAILURE() << "no stored script for level " << level << " stage " << stage + 1 << ": " << error;
        return {};
    }
    return *steps;
}

// The lead runs through the last press of Continue, the preparation up to the last pointer down
// after it, and the cut from there to the end.
StagePlay splitStored(const std::vector<ScriptStep>& steps) {
    static const std::string kContinue = "UICanvas/CompletedFinishPanel/Card/ContinueButton";
    StagePlay out;
    std::size_t own = 0; // first step of the stage itself
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].kind == ScriptStep::Kind::Press && steps[i].target == kContinue) own = i + 1;
    // Continue loads the next stage in the first frame that reaches it. The bot starts a stage
    // 0.6 s after the game's first frame or after that Continue.
    out.loadedAt = own == 0 ? 0.0 : std::ceil(steps[own - 1].at * 60.0) / 60.0;
    // With Continue at 10.01 s the stage loads at frame 601, about 10.017 s, and starts at 10.61
    // s.
    out.stageStart = own == 0 ? 0.6 : steps[own - 1].at + 0.6;
    std::size_t lastDown = steps.size();
    for (std::size_t i = own; i < steps.size(); ++i)
        if (steps[i].kind == ScriptStep::Kind::Pointer && steps[i].pointer == "down") lastDown = i;
    const auto at = [&](std::size_t i) { return steps.begin() + static_cast<std::ptrdiff_t>(i); };
    out.lead.assign(steps.begin(), at(own));
    // No pointer down in the stage itself: all of its steps are preparation and the cut stays
    // empty.
    if (lastDown == steps.size()) {
        out.prep.assign(at(own), steps.end());
        return out;
    }
    out.prep.assign(at(own), at(lastDown));
    out.cut.assign(at(lastDown), steps.end());
    return out;
}

std::vector<ScriptStep> movedTo(std::vector<ScriptStep> steps, double at) {
    if (steps.empty()) return steps;
    // Shifts by whole frames, so the steps keep their place between frame boundaries. The first
    // one lands at the wanted time or less than a frame later: from 2.0 to 5.01 is 180.6 frames,
    // so 181 are added and it lands near 5.017.
    const double frames = std::ceil((at - steps.front().at) * 60.0);
    for (ScriptStep& s : steps)
        s.at += frames / 60.0;
    return steps;
}

std::vector<std::vector<int>> recordedCuts() {
    std::vector<std::vector<int>> out;
    // Levels are read from 1 up to the first number without a file, so a gap ends the list. Entry
    // 0 is level 1; a malformed file adds an empty entry, which keeps later levels at their index.
    for (int level = 1;; ++level) {
        std::ifstream in(fs::path(SANDBAG_CONTENT_DIR) / "resources" / "Config" /
                         ("Level" + std::to_string(level) + ".json"));
        if (!in) break;
        const json j = json::parse(in, nullptr, false);
        std::vector<int> cuts;
        if (j.is_object() && j.contains("Stages") && j["Stages"].is_array())
            for (const auto& stage : j["Stages"])
                cuts.push_back(stage.value("MaxStabCount", 0));
        out.push_back(cuts);
    }
    return out;
}

} // namespace sb::scenario
