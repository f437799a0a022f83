/*
 * Turns a plan for one stage into timed pointer and press steps, runs the headless game on them
 * and reads how the stage ended. A trial goes through a fixed order: boot, prepare, lay out the
 * steps, step frames until a win, a failure or the deadline, then read the buckets. runTrial boots
 * for each trial, while StageTrials boots once and plays each plan in a forked child whose outcome
 * returns as bytes through a pipe. The prep and bag queries boot a run of their own and only look
 * at the scene.
 */
#include "Bot.h"

#include "app/GameApp.h"
#include "core/EventManager.h"
#include "core/LevelManager.h"
#include "core/TagName.h"
#include "platform/camera/Camera.h"
#include "platform/physics/BoxCollider.h"
#include "play/BonusKinds.h"
#include "play/BucketController.h"
#include "play/KnifeController.h"
#include "play/SandbagController.h"
#include "play/boards/BoardController.h"
#include "play/boards/BoardDragMove.h"
#include "play/movers/OpenCubeObject.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace sb::bot {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Spacing of the samples within a gesture: the pointer gets one step per sixtieth of a second.
constexpr double kFrame = 1.0 / 60.0;

// Script times sit in the middle of a frame, so the four decimals of the written script apply
// each step in the same frame as the search did.
double midFrame(double t) {
    // For t = 0.5 the frame is 30 and the result 30.5 / 60 = 0.50833. Written as 0.5083 it still
    // lies between 0.5 and 0.51667, the edges of that frame.
    return (std::floor(t * 60.0) + 0.5) / 60.0;
}

// The part before the first slash must name a root and the rest is looked up below it. When a root
// of that name lacks the rest, the search goes on to the next root; a path found nowhere counts as
// inactive.
bool activePath(Engine& e, const std::string& path) {
    const auto slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (GameObject* r : e.world().roots()) {
        if (r->name() != head) continue;
        if (slash == std::string::npos) return r->activeInHierarchy();
        if (Transform* t = r->transform().find(path.substr(slash + 1)))
            return t->gameObject().activeInHierarchy();
    }
    return false;
}

// Maps a world point on the z = 0 plane to the pixels that script steps use. Without a camera the
// world coordinates pass through unchanged.
struct Screen {
    Camera* cam = nullptr;
    glm::vec2 operator()(glm::vec2 w) const {
        const glm::vec3 s = cam ? cam->worldToScreenPoint({w.x, w.y, 0.f}) : glm::vec3(w, 0.f);
        return {s.x, s.y};
    }
};

void pointer(std::vector<ScriptStep>& out, double at, const char* phase, glm::vec2 px) {
    ScriptStep s;
    s.at = at;
    s.pointer = phase;
    s.x = px.x;
    s.y = px.y;
    out.push_back(s);
}

// A press, drag at `speed` along the world path, release; returns the time of the release.
double gesture(std::vector<ScriptStep>& out, const Screen& screen, double t,
               const std::vector<glm::vec2>& path, float speed) {
    // The path needs at least one point, since its first and last are read unchecked, and the
    // speed must be above zero because the step length divides.
    pointer(out, t, "down", screen(path.front()));
    const float step = speed * static_cast<float>(kFrame);
    for (std::size_t i = 1; i < path.size(); ++i) {
        const glm::vec2 a = path[i - 1], b = path[i];
        // Rounding up keeps the drag at or below the asked speed: at speed 6 a step is 0.1, so a
        // leg of 0.75 takes 8 samples of about 0.094. The minimum of 1 avoids dividing by zero on
        // a leg of no length.
        const int n = std::max(1, static_cast<int>(std::ceil(glm::length(b - a) / step)));
        for (int k = 1; k <= n; ++k) {
            t += kFrame;
            pointer(out, t, "drag", screen(a + (b - a) * (static_cast<float>(k) / static_cast<float>(n))));
        }
    }
    // The release comes one frame after the last drag, at the same point, so the knife reaches the
    // end of the path before it is let go.
    t += kFrame;
    pointer(out, t, "up", screen(path.back()));
    return t;
}

// Moves to the stab's height while still at x = 3.2, goes straight in to `depth` and comes back
// out the same way.
std::vector<glm::vec2> rightStab(float y, float depth) {
    return {kKnifeRest, {3.2f, y}, {depth, y}, {3.2f, y}};
}

// Over the bag and down its left side; the left face mirrors the right one about x = 1.
void appendLeft(std::vector<glm::vec2>& path, float y, float depth) {
    // Mirroring takes x to 2 - x, so 3.2 becomes -1.2 and a depth of 2.1 becomes -0.1. The path
    // goes on from wherever it ended, climbs to y = 5 on the right, crosses there and only then
    // comes down on the left.
    path.insert(path.end(), {{3.2f, 5.f}, {-1.2f, 5.f}, {-1.2f, y}, {2.f - depth, y}, {-1.2f, y}});
}

// `t` runs through the whole function: each part starts from the time the previous one ended, so a
// longer prep pushes the cut back instead of overlapping it.
std::vector<ScriptStep> planSteps(const Plan& plan, const Screen& screen, double start) {
    std::vector<ScriptStep> out;
    double t = start;
    const Prep& p = plan.prep;
    switch (p.kind) {
    case Prep::Kind::None:
        break;
    case Prep::Kind::Hold:
        pointer(out, t, "down", screen(p.from));
        t += p.seconds;
        pointer(out, t, "up", screen(p.from));
        t += 0.05;
        break;
    case Prep::Kind::Drag:
        // The cut's delay starts one second after the board is released, on top of the time the
        // drag itself takes.
        t = gesture(out, screen, t, {p.from, p.to}, 6.f) + 1.0;
        break;
    case Prep::Kind::Tap: {
        ScriptStep s;
        s.at = t;
        // A press names its object and carries no coordinates, so it needs no camera mapping.
        s.kind = ScriptStep::Kind::Press;
        s.target = p.target;
        out.push_back(s);
        t += 0.1;
        break;
    }
    }
    t += plan.delay;
    std::vector<glm::vec2> path;
    // An explicit path wins over `side`, `y` and `depth`. The rest point is put in front here, so
    // `plan.path` should hold only the points after it.
    if (!plan.path.empty()) {
        path.push_back(kKnifeRest);
        path.insert(path.end(), plan.path.begin(), plan.path.end());
    } else if (plan.side == Plan::Side::Left) {
        path.push_back(kKnifeRest);
        appendLeft(path, plan.y, plan.depth);
    } else {
        path = rightStab(plan.y, plan.depth);
        // Both faces are cut in one press: the left part is added to the same path, so the pointer
        // is not released between the two stabs.
        if (plan.side == Plan::Side::Both) appendLeft(path, plan.leftY, plan.depth);
    }
    t = gesture(out, screen, t, path, plan.speed);
    // Each extra stab is a press of its own from the knife's rest, 1.4 s after the previous
    // release. It goes in from the right whatever side the main cut used.
    for (float y : plan.extraStabs)
        t = gesture(out, screen, t + 1.4, rightStab(y, plan.depth), plan.speed);
    return out;
}

} // namespace

// The precision changes on the way, so the order of the output matters. A default plan reads:
// right y 2.20 depth 2.10 speed 6 after 0.1 s.
std::string Plan::describe() const {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(2);
    switch (prep.kind) {
    case Prep::Kind::None:
        break;
    case Prep::Kind::Hold:
        o << "hold (" << prep.from.x << ", " << prep.from.y << ") " << prep.seconds << " s, ";
        break;
    case Prep::Kind::Drag:
        o << "drag (" << prep.from.x << ", " << prep.from.y << ")->(" << prep.to.x << ", " << prep.to.y
          << "), ";
        break;
    case Prep::Kind::Tap:
        o << "tap " << prep.target << ", ";
        break;
    }
    if (!path.empty()) {
        o << name;
        o.precision(1);
        o << " after " << delay << " s";
        return o.str();
    }
    o << (side == Side::Right ? "right" : side == Side::Left ? "left" : "right+left") << " y " << y;
    if (side == Side::Both) o << "/" << leftY;
    o << " depth " << depth;
    o.precision(0);
    o << " speed " << speed;
    o.precision(1);
    o << " after " << delay << " s";
    return o.str();
}

std::vector<StageInfo> stagesOfLevel(const fs::path& content, int level) {
    std::vector<StageInfo> out;
    std::ifstream in(content / "resources" / "Config" / ("Level" + std::to_string(level) + ".json"));
    if (!in) return out;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object,
    // so it ends in the same empty list as a missing file.
    const json j = json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("Stages") || !j["Stages"].is_array()) return out;
    int i = 0;
    for (const auto& s : j["Stages"])
        out.push_back(
            {level, i++, s.value("Stage", ""), s.value("MaxStabCount", 0), s.value("IsBonus", false)});
    return out;
}

namespace {

// One run of the game; the observer is the run's own and leaves with it.
class Run {
public:
    explicit Run(int level, const fs::path& content = {}) {
        RunOptions o;
        o.contentDir = content;
        o.headless = true;
        o.quiet = true;
        o.adsProfile = "nofill"; // no interstitial between stages
        o.firstScene = "Main";
        o.startLevel = level;
        app_ = std::make_unique<GameApp>(o);
        // A failed boot is printed and remembered, not thrown, so whoever creates a run must check
        // ok() before using the engine.
        std::string error;
        ok_ = app_->boot(error);
        if (!ok_) std::fprintf(stderr, "bot: %s\n", error.c_str());
        // Installed after the boot, so failures raised while booting are not counted. The callback
        // holds `this`, which is why a run can't be copied.
        EventManager::SetRaiseObserver([this](std::string_view name, const EventParam&) {
            if (name == EventName::LevelFailed) ++failed_;
        });
    }
    // The body runs before the members are destroyed, so events raised while the app is torn down
    // no longer reach this object.
    ~Run() { EventManager::SetRaiseObserver({}); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool ok() const { return ok_; }
    Engine& engine() { return app_->engine(); }
    GameApp& app() { return *app_; }
    double now() { return engine().time().time; }
    void step() { app_->frame(Engine::kHeadlessStep); }
    void until(double t) {
        // The small tolerance stops rounding in the summed clock from costing an extra frame. A
        // time already passed returns at once.
        while (now() + 1e-9 < t)
            step();
    }
    int failed() const { return failed_; }
    // Looked up anew on each call and may be null, so callers test it before use.
    LevelManager* levels() { return engine().world().findObjectOfType<LevelManager>(true); }

private:
    std::unique_ptr<GameApp> app_;
    bool ok_ = false;
    int failed_ = 0;
};

// The stage's buckets in the order of the world's walk (its own subtree, walked the same way).
std::vector<const BucketController*> bucketsOfStage(Run& run) {
    LevelManager* lm = run.levels();
    GameObject* stage = lm ? lm->activeStageObject.get() : nullptr;
    if (!stage) return {};
    const auto found = stage->getComponentsInChildren<BucketController>(true);
    return {found.begin(), found.end()};
}

// The panel shows when the first bucket is full; a stage with several is won once all are (a
// multiplier bonus stage once its chosen bucket is).
bool stageWon(Run& run, int stage) {
    LevelManager* lm = run.levels();
    // The stage number is checked as well as the panel, so a panel shown for another stage does
    // not count as this one's win.
    if (!lm || lm->curStage != stage || !activePath(run.engine(), "UICanvas/CompletedFinishPanel"))
        return false;
    const GameObject* object = lm->activeStageObject.get();
    return object && stageBucketsWon(*object);
}

void readStage(Run& run, Outcome& out) {
    if (LevelManager* lm = run.levels())
        if (GameObject* stage = lm->activeStageObject.get())
            stage->forEachInHierarchy([&out](GameObject& o) {
                // What a bonus stage is poured for: candies, or the coins of a coins bonus.
                if (!o.compareTag(TagName::Candy) && !o.compareTag(TagName::Coin)) return;
                // Every tagged object counts towards the total, but only those whose own active
                // flag is still set count as left.
                ++out.candies;
                out.candiesLeft += o.activeSelf() ? 1 : 0;
            });
    if (const auto* knife = run.engine().world().findObjectOfType<KnifeController>()) {
        out.spare = knife->KalanYirtikSayisi;
        out.budget = knife->maxStabCount;
    }
    // The bucket reported is the one with the smallest margin over its requirement, not the one
    // with the lowest fill. With 75 of 80 and 60 of 50 the margins are -5 and 10, so 75 and 80 are
    // kept. A stage without buckets leaves both at zero.
    float worst = std::numeric_limits<float>::max();
    for (const BucketController* b : bucketsOfStage(run)) {
        out.fills.push_back(b->curFillRatio);
        const float margin = b->curFillRatio - b->requiredFillRatio;
        if (margin < worst) {
            worst = margin;
            out.fill = b->curFillRatio;
            out.required = b->requiredFillRatio;
        }
    }
}

} // namespace

namespace {

// Boots at `level` and, when `isolate`, loads stage `stage` alone: what every trial starts from.
void prepare(Run& run, int stage, bool isolate) {
    // The game runs to 0.4 s before a stage is loaded by hand, and the loaded stage gets one frame
    // before anything looks at it.
    run.until(0.4);
    if (isolate) {
        if (LevelManager* lm = run.levels()) lm->LoadStage(stage, nullptr, false);
        run.step();
    }
}

// The rest of a trial on a prepared run: lays out the plan, plays it and reads the stage's end.
Outcome playPrepared(Run& run, int stage, const std::vector<ScriptStep>& prefix, double start,
                     const Plan* plan, double maxSeconds, std::vector<ScriptStep>* script) {
    Outcome out;
    std::vector<ScriptStep> steps = prefix;
    if (plan) {
        // The plan is laid out only now because its pixels depend on the camera of the prepared
        // scene. The prefix already holds screen steps and is used as it is.
        const auto own = planSteps(*plan, Screen{Camera::main(run.engine())}, midFrame(start));
        steps.insert(steps.end(), own.begin(), own.end());
    }
    // Stability matters for steps with equal times: they keep their order, with the prefix ahead
    // of the plan.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
    if (script) *script = steps;
    run.app().setScript(steps);
    // The time allowed counts from the last step, or from `start` if that is later. With start
    // 1.0, a last step at 3.5 and 6 s allowed, play stops at 9.5.
    const double end = (steps.empty() ? start : std::max(start, steps.back().at)) + maxSeconds;
    double failedAt = -1.0;
    // Stays at -1 until the wanted stage is current, and no failure counts before then.
    int baseline = -1;
    while (run.now() < end) {
        run.step();
        if (stageWon(run, stage)) {
            out.won = true;
            out.wonAt = run.now();
            break;
        }
        // Failures count from the stage's start: an earlier stage may end with one after its win.
        LevelManager* lm = run.levels();
        if (lm && lm->curStage == stage && baseline < 0) baseline = run.failed();
        if (baseline >= 0 && run.failed() > baseline && failedAt < 0) failedAt = run.now();
        // Play goes on for 0.3 s after the first failure, so a win in that time is still seen and
        // an outcome can be both won and failed.
        if (failedAt >= 0 && run.now() > failedAt + 0.3) break;
    }
    out.failed = failedAt >= 0;
    readStage(run, out);
    return out;
}

} // namespace

Outcome runTrial(int level, int stage, const std::vector<ScriptStep>& prefix, double start, bool isolate,
                 const Plan* plan, double maxSeconds, std::vector<ScriptStep>* script,
                 const fs::path& content) {
    Run run(level, content);
    // A failed boot gives a default outcome, neither won nor failed, with no fills.
    if (!run.ok()) return {};
    prepare(run, stage, isolate);
    return playPrepared(run, stage, prefix, start, plan, maxSeconds, script);
}

// The outcome through a pipe: its numbers in a fixed order, then the fills.
namespace {

// Copies the value's raw bytes, which suits plain numbers only. Writer and reader are the same
// program on the same machine, so layout and byte order agree.
template <typename T>
void put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
bool take(const std::string& in, std::size_t& at, T& v) {
    // `at` moves only after this check succeeds, so it never passes the size and the subtraction
    // can't wrap.
    if (in.size() - at < sizeof v) return false;
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return true;
}

// The order here must match unpacked() exactly. A new field in Outcome has to be added to both, or
// it is lost on the way back from the child.
std::string packed(const Outcome& o) {
    std::string out;
    put(out, static_cast<std::uint8_t>(o.won));
    put(out, static_cast<std::uint8_t>(o.failed));
    put(out, o.spare);
    put(out, o.budget);
    put(out, o.fill);
    put(out, o.required);
    put(out, o.wonAt);
    put(out, o.candies);
    put(out, o.candiesLeft);
    put(out, static_cast<std::uint32_t>(o.fills.size()));
    for (float f : o.fills)
        put(out, f);
    return out;
}

std::optional<Outcome> unpacked(const std::string& in) {
    Outcome o;
    std::size_t at = 0;
    std::uint8_t won = 0, failed = 0;
    std::uint32_t fills = 0;
    if (!take(in, at, won) || !take(in, at, failed) || !take(in, at, o.spare) || !take(in, at, o.budget) ||
        !take(in, at, o.fill) || !take(in, at, o.required) || !take(in, at, o.wonAt) ||
        !take(in, at, o.candies) || !take(in, at, o.candiesLeft) || !take(in, at, fills))
        return std::nullopt;
    o.won = won != 0;
    o.failed = failed != 0;
    for (std::uint32_t i = 0; i < fills; ++i) {
        float f = 0.f;
        if (!take(in, at, f)) return std::nullopt;
        o.fills.push_back(f);
    }
    // Leftover bytes are refused just like missing ones, so a result is accepted only if it fits
    // the layout exactly.
    if (at != in.size()) return std::nullopt;
    return o;
}

} // namespace

// Keeps Run out of the header. The destructor of StageTrials is defined below this type because
// the unique_ptr needs it complete to delete it.
struct StageTrials::Held {
    Held(int level, const fs::path& content) : run(level, content) {}
    Run run;
};

StageTrials::StageTrials(int level, int stage, const fs::path& content)
    : level_(level), stage_(stage), content_(content) {
    auto held = std::make_unique<Held>(level, content);
    // On a failed boot `held_` stays null, and play() then takes the runTrial route.
    if (!held->run.ok()) return;
    prepare(held->run, stage, true);
    held_ = std::move(held);
}

StageTrials::~StageTrials() = default;

Outcome StageTrials::play(const Plan& plan, double start, double maxSeconds) {
    if (held_) {
        int fds[2];
        if (::pipe(fds) == 0) {
            // Only the child steps the game. The parent's run stays at the prepared moment, so
            // each trial starts from the same state whatever was played before.
            const pid_t pid = ::fork();
            if (pid == 0) {
                // The copy: play, hand the outcome over and leave without running any destructor
                // or flushing the parent's buffered output a second time.
                ::close(fds[0]);
                const std::string bytes =
                    packed(playPrepared(held_->run, stage_, {}, start, &plan, maxSeconds, nullptr));
                std::size_t done = 0;
                while (done < bytes.size()) {
                    // A write may take only part of the bytes, so the loop goes on from `done`. A
                    // real error ends the child with status 1, which makes the parent discard what
                    // it received.
                    const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) ::_exit(1);
                    done += static_cast<std::size_t>(n);
                }
                ::_exit(0);
            }
            ::close(fds[1]);
            // With the parent's write end closed, reading ends once the child has exited. The pipe
            // is drained before waiting, since a child blocked on a full pipe would never finish.
            std::string bytes;
            if (pid > 0) {
                char buf[512];
                for (;;) {
                    const ssize_t n = ::read(fds[0], buf, sizeof buf);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    bytes.append(buf, static_cast<std::size_t>(n));
                }
            }
            ::close(fds[0]);
            int status = 0;
            if (pid > 0) {
                // Collects the child so it does not stay behind as a zombie, and tries again when
                // a signal interrupts the wait.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                // The outcome counts only if the child exited normally with status 0 and its bytes
                // unpack completely; otherwise the trial is played again below.
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    if (auto o = unpacked(bytes)) return *o;
            }
        }
    }
    // No copy to play in (the fork failed or the copy died): the same trial from a fresh boot.
    return runTrial(level_, stage_, {}, start, true, &plan, maxSeconds, nullptr, content_);
}

Outcome playScript(int level, int stage, const std::vector<ScriptStep>& steps, double extraSeconds) {
    // The stored steps go in as the prefix, with no plan added and no stage loaded by hand, so the
    // script itself has to lead from the boot to the stage.
    return runTrial(level, stage, steps, 0.0, false, nullptr, extraSeconds);
}

std::vector<Prep> prepsOf(int level, int stage, const std::vector<ScriptStep>& prefix, double start,
                          bool isolate, const fs::path& content) {
    // The empty prep comes first and is the only entry if the boot fails, so the list is never
    // empty.
    std::vector<Prep> out{Prep{}};
    Run run(level, content);
    if (!run.ok()) return out;
    prepare(run, stage, isolate);
    run.app().setScript(prefix);
    // The prefix is played up to `start`, so positions are read as they stand when the prep would
    // begin.
    run.until(start);
    World& w = run.engine().world();
    auto at = [](const Component& c) {
        const glm::vec3 p = c.transform().position();
        return glm::vec2(p.x, p.y);
    };
    // Each board gives three holds of different length, pressed at the board's own position.
    for (const BoardController* b : w.findObjectsOfType<BoardController>())
        for (double s : {0.5, 0.9, 1.4}) {
            Prep p;
            p.kind = Prep::Kind::Hold;
            p.from = at(*b);
            p.seconds = s;
            out.push_back(p);
        }
    for (const BoardDragMove* b : w.findObjectsOfType<BoardDragMove>())
        for (const ObjRef& marker : {b->minGameobject, b->maxGameobject}) {
            if (!marker.get()) continue;
            Prep p;
            p.kind = Prep::Kind::Drag;
            p.from = at(*b);
            const glm::vec3 m = marker->transform().position();
            // Only along the axes the board moves on; a little past the marker so it reaches it.
            p.to = p.from;
            // With one flag set only that axis moves; with both or neither, both do. From x = 0.5
            // a marker at 1.5 gives 1.7, and one at -0.5 gives -0.7.
            if (b->XDuzlemHareket || !b->YDuzlemHareket) p.to.x = m.x + (m.x > p.from.x ? 0.2f : -0.2f);
            if (b->YDuzlemHareket || !b->XDuzlemHareket) p.to.y = m.y + (m.y > p.from.y ? 0.2f : -0.2f);
            out.push_back(p);
        }
    for (const OpenCubeObject* c : w.findObjectsOfType<OpenCubeObject>()) {
        Prep p;
        p.kind = Prep::Kind::Tap;
        p.target = c->gameObject().name();
        out.push_back(p);
    }
    return out;
}

// Uses the first bag that has a box collider. If the boot fails or there is no such bag, the
// default box from the header is returned.
BagBox bagOf(int level, int stage, const fs::path& content) {
    BagBox out;
    Run run(level, content);
    if (!run.ok()) return out;
    prepare(run, stage, true);
    for (const SandbagController* bag : run.engine().world().findObjectsOfType<SandbagController>()) {
        const BoxCollider* box = bag->gameObject().getComponent<BoxCollider>();
        if (!box) continue;
        const Bounds b = box->worldBox().bounds();
        out = {b.min().x, b.max().x, b.min().y, b.max().y};
        break;
    }
    return out;
}

// Writes one JSON object per line. Four decimals are fine enough for times in the middle of a
// frame, which lie about 0.0083 s from either edge.
std::string scriptText(const std::vector<ScriptStep>& steps) {
    std::string out;
    char line[256];
    for (const ScriptStep& s : steps) {
        if (s.kind == ScriptStep::Kind::Press) {
            // Going through a JSON value adds the quotes and escapes any special characters in the
            // object's name.
            json target = s.target;
            std::snprintf(line, sizeof line, "{\"at\": %.4f, \"press\": %s}\n", s.at, target.dump().c_str());
        } else {
            std::snprintf(line, sizeof line,
                          "{\"at\": %.4f, \"pointer\": \"%s\", \"x\": %.2f, \"y\": %.2f}\n", s.at,
                          s.pointer.c_str(), static_cast<double>(s.x), static_cast<double>(s.y));
        }
        out += line;
    }
    return out;
}

} // namespace sb::bot
