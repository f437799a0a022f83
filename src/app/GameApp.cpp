#include "app/GameApp.h"

#include "analytics/Analytics.h"
#include "app/GameTypes.h"
#include "app/TraceWriter.h"
#include "core/EventManager.h"
#include "core/StoredKeys.h"
#include "platform/admediation/AdMediation.h"
#include "platform/audio/AudioSystem.h"
#include "platform/camera/Camera.h"
#include "platform/input/Screen.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/UiTree.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

namespace sb {

namespace fs = std::filesystem;

GameApp::GameApp(RunOptions options) : options_(std::move(options)) {}

GameApp::~GameApp() {
    if (engine_) {
        // Shutdown may still raise events (streams that stop pour no more): nobody counts or
        // traces them, and the engine is gone before they could be written.
        closing_ = true;
        // The sink's lambda holds this object, so it is detached while the log still exists; the
        // engine that provides the log goes last.
        engine_->log().unsubscribe(logSink_);
        watch_.reset();
        engine_.reset();
    }
}

bool GameApp::boot(std::string& error) {
    std::error_code ec;
    if (options_.contentDir.empty()) options_.contentDir = SANDBAG_DEFAULT_CONTENT_DIR;
    if (!fs::is_directory(options_.contentDir / "scenes", ec)) {
        error = "content folder '" + options_.contentDir.string() + "' is not readable (no scenes/ inside)";
        return false;
    }
    if (!options_.dataDir.empty()) {
        fs::create_directories(options_.dataDir, ec);
        if (!fs::is_directory(options_.dataDir, ec)) {
            error = "cannot create the data folder '" + options_.dataDir.string() + "'";
            return false;
        }
    }
    if (!options_.trace.empty()) {
        trace_.open(options_.trace, std::ios::binary | std::ios::trunc);
        if (!trace_) {
            error = "cannot write the trace file '" + options_.trace.string() + "'";
            return false;
        }
    }

    Engine::Options eo;
    eo.contentDir = options_.contentDir;
    eo.dataDir = options_.dataDir;
    eo.seed = options_.seed;
    eo.headless = options_.headless;
    // Log lines during start-up go to stderr too, so the sink is set before the engine opens
    // its stores: the engine is made, then the sink, then the stores are read.
    engine_ = std::make_unique<Engine>(eo);
    Engine& engine = *engine_;
    logSink_ = engine.log().addSink([this](const LogMessage& m) {
        if (m.kind == LogKind::Error || m.kind == LogKind::Exception || m.kind == LogKind::Assert) {
            ++summary_.errors;
            if (m.message.rfind("CONTENT: ", 0) == 0) {
                ++summary_.contentErrors;
                if (exitReason_.empty()) exitReason_ = m.message;
            }
        } else if (m.kind == LogKind::Warning) {
            ++summary_.warnings;
        }
        const bool important = m.kind != LogKind::Log;
        if (!options_.quiet && (important || options_.verbose)) {
            std::cerr << logKindName(m.kind) << ": " << m.message << "\n";
        }
    });
    // Problems found while the engine opened the data folder were logged before the sink.
    for (const auto& m : engine.log().recent()) {
        if (m.kind != LogKind::Log && !options_.quiet)
            std::cerr << logKindName(m.kind) << ": " << m.message << "\n";
        if (m.kind == LogKind::Error) ++summary_.errors;
    }
    registerAllTypes(engine.registry());
    // The audio system from the start, not at the first sound (a cut's, in the middle of play).
    AudioSystem::of(engine);
    if (!options_.endpoint.empty()) Analytics::SetEndpointBaseUrl(options_.endpoint);
    if (!options_.adsProfile.empty()) {
        std::string why;
        auto profile = parseAdSimulationProfile(options_.adsProfile, why);
        if (!profile) {
            error = "--ads: " + why;
            return false;
        }
        AdMediation::of(engine).setProfile(std::move(*profile));
    }

    // A counter for every event of the table from the start, so counting the first raise of one
    // in the middle of play allocates nothing; the summary names only those raised.
    for (std::string_view name : EventName::all)
        summary_.eventCounts.emplace(std::string(name), 0);
    EventManager::SetRaiseObserver([this](std::string_view name, const EventParam& p) {
        if (closing_) return;
        countRaise(name);
        if (trace_) {
            const Time& t = engine_->time();
            trace_ << traceLine(t.frameCount, t.time, name, p) << '\n';
        }
    });

    // A run that starts at a later level (the bot's scripts) finds it stored, as a player would.
    if (options_.startLevel) engine.settings().setInt(StoredKey::Level, *options_.startLevel);
    if (!engine.world().loadSceneNow(options_.firstScene)) {
        error = "cannot load the scene '" + options_.firstScene + "' (see the content errors above)";
        return false;
    }
    lastScene_ = options_.firstScene;
    summary_.scenes.push_back(lastScene_);
    if (options_.watch) watch_ = std::make_unique<ContentWatch>(options_.contentDir);
    return true;
}

void GameApp::countRaise(std::string_view name) {
    ++summary_.eventsRaised;
    // Map nodes never move, so a remembered counter stays valid while the summary lives.
    CountSlot& slot = countSlots_[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % countSlots_.size()];
    if (!slot.counter || slot.data != name.data() || slot.counter->first != name) {
        auto counted = summary_.eventCounts.find(name);
        if (counted == summary_.eventCounts.end())
            counted = summary_.eventCounts.emplace(std::string(name), 0).first;
        slot = {name.data(), &*counted};
    }
    ++slot.counter->second;
}

// Replaces any earlier script, cursors included. Steps must arrive in ascending order of time and
// of frame: runDue() stops at the first step not yet due, and plannedFrames() looks only at the
// last.
void GameApp::setScript(std::vector<ScriptStep> steps) {
    input_ = {};
    observe_ = {};
    for (ScriptStep& s : steps) {
        StepQueue& q = s.observes() ? observe_ : input_;
        (s.byFrame ? q.byFrame : q.byTime).push_back(std::move(s));
    }
}

// Works in two passes: the cursors first move past everything due, then the two due ranges are
// merged. The tiny tolerance on time keeps rounding in the clock from delaying a step by a frame.
template <class F>
void GameApp::StepQueue::runDue(std::int64_t frames, double time, F&& apply) {
    const std::size_t t0 = nextTime, f0 = nextFrame;
    while (nextTime < byTime.size() && byTime[nextTime].at <= time + 1e-9)
        ++nextTime;
    while (nextFrame < byFrame.size() && byFrame[nextFrame].frame <= frames)
        ++nextFrame;
    // Both kinds due at once (rare): in the order of the script's lines.
    std::size_t t = t0, f = f0;
    while (t < nextTime || f < nextFrame) {
        const bool takeTime = f >= nextFrame || (t < nextTime && byTime[t].line < byFrame[f].line);
        apply(takeTime ? byTime[t++] : byFrame[f++]);
    }
}

void GameApp::applyStep(const ScriptStep& s) {
    Engine& e = *engine_;
    switch (s.kind) {
    case ScriptStep::Kind::Pointer: {
        PointerEvent pe;
        pe.phase = s.pointer == "down" ? PointerPhase::Down
                                       : (s.pointer == "up" ? PointerPhase::Up : PointerPhase::Drag);
        pe.pointerId = s.id;
        // Script positions are pixels of the portrait reference screen. A window's game view of
        // another size shows the stage scaled (to its width, or larger on a tall phone when the
        // camera keeps only part of the width) and placed (centred, or lower on a tall phone),
        // so the point is carried over the way the main camera shows the picture and a script
        // plays the same game at any size.
        const Screen reference;
        const Screen& view = Screen::of(e);
        const Camera* cam = Camera::main(e);
        const glm::vec2 ref{s.x, s.y};
        const float scale = view.width / reference.width;
        pe.position =
            cam ? cam->referenceToScreen(ref, reference.width, reference.height)
                : glm::vec2(s.x * scale, view.height * 0.5f + (s.y - reference.height * 0.5f) * scale);
        e.input().push(pe);
        break;
    }
    case ScriptStep::Kind::Press: {
        glm::vec2 point{0.f};
        std::string why;
        if (!findPressTarget(e, s.target, point, why)) {
            e.log().error("script line " + std::to_string(s.line) + ": " + why);
            break;
        }
        e.input().push({PointerPhase::Down, 0, point});
        e.input().push({PointerPhase::Up, 0, point});
        break;
    }
    case ScriptStep::Kind::Pause:
        e.applicationPause(s.flag);
        break;
    case ScriptStep::Kind::Focus:
        e.applicationFocus(s.flag);
        break;
    case ScriptStep::Kind::Quit:
        e.requestQuit();
        break;
    case ScriptStep::Kind::Screenshot:
    case ScriptStep::Kind::DumpUi:
        break;
    }
}

void GameApp::observe(const ScriptStep& s) {
    Engine& e = *engine_;
    const std::string where = "script line " + std::to_string(s.line) + ": ";
    std::string why;
    if (s.kind == ScriptStep::Kind::Screenshot) {
        if (!grab_) {
            why = "a screenshot needs the renderer (run with a window or --headless from the sandbag "
                  "executable)";
        } else if (grab_(s.file, why)) {
            return;
        }
    } else {
        std::ofstream out(s.file, std::ios::binary | std::ios::trunc);
        for (const UiNode& n : collectUiTree(e))
            out << uiNodeJson(n) << '\n';
        // Buffered text may fail only when it is written out, so the flush comes before the test.
        // A file that never opened is caught by the same test.
        out.flush();
        if (out) return;
        why = "cannot write the UI dump '" + s.file.string() + "'";
    }
    ++outputFailures_;
    if (exitReason_.empty()) exitReason_ = where + why;
    e.log().error(where + why);
}

void GameApp::frame(float realDelta) {
    input_.runDue(engine_->time().frameCount, engine_->time().time,
                  [this](const ScriptStep& s) { applyStep(s); });
    engine_->frame(realDelta);
    const World& w = engine_->world();
    if (w.sceneLoadCount() > static_cast<int>(summary_.scenes.size()))
        summary_.scenes.push_back(w.activeSceneName());
    if (watch_) watch_->frame(*engine_);
    observe_.runDue(engine_->time().frameCount, engine_->time().time,
                    [this](const ScriptStep& s) { observe(s); });
    // Whole frames reach the trace's reader as they end (the browser build traces to the console).
    flushTrace();
}

void GameApp::flushTrace() {
    if (!trace_.is_open() || traceFailed_) return;
    errno = 0;
    trace_.flush();
    if (trace_) return;
    // A full disk or a device that takes nothing: said once, and the run ends in failure.
    traceFailed_ = true;
    const std::string why = "cannot write the trace file '" + options_.trace.string() + "'" +
                            (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    ++outputFailures_;
    if (exitReason_.empty()) exitReason_ = why;
    engine_->log().error(why);
}

bool GameApp::finished() const {
    return engine_->quitRequested();
}

std::int64_t GameApp::plannedFrames() const {
    const double step = static_cast<double>(Engine::kHeadlessStep);
    if (options_.frames) return *options_.frames;
    // The small subtraction keeps a whole number of steps whole: a quotient of 120.0000003 gives
    // 120 frames, not 121, while 120.5 still rounds up.
    if (options_.seconds) return static_cast<std::int64_t>(std::ceil(*options_.seconds / step - 1e-6));
    std::int64_t frames = -1;
    for (const StepQueue* q : {&input_, &observe_}) {
        // Only the last step of each list matters, and the longest demand wins. A final frame step
        // at 200 asks for 320 frames; with no steps at all, -1 survives and selects the default.
        if (!q->byTime.empty())
            frames =
                std::max(frames, static_cast<std::int64_t>(std::ceil((q->byTime.back().at + 2.0) / step)));
        if (!q->byFrame.empty()) frames = std::max(frames, q->byFrame.back().frame + 120);
    }
    return frames < 0 ? 300 : frames;
}

int GameApp::runHeadless() {
    const std::int64_t frames = plannedFrames();
    for (std::int64_t i = 0; i < frames && !finished(); ++i)
        frame(Engine::kHeadlessStep);
    if (!finished()) engine_->quit();
    flushTrace();
    return exitCode();
}

std::string GameApp::unreachedSteps() const {
    std::size_t count = 0;
    const ScriptStep* first = nullptr;
    for (const StepQueue* q : {&input_, &observe_}) {
        auto take = [&](const std::vector<ScriptStep>& steps, std::size_t from) {
            for (std::size_t i = from; i < steps.size(); ++i) {
                ++count;
                // The lists are walked one after another, so the earliest line of the script has
                // to be searched for across all four.
                if (!first || steps[i].line < first->line) first = &steps[i];
            }
        };
        take(q->byTime, q->nextTime);
        take(q->byFrame, q->nextFrame);
    }
    if (!first) return {};
    std::ostringstream out;
    out << count << " script step" << (count == 1 ? "" : "s") << " never came due (first: line "
        << first->line << ", ";
    if (first->byFrame) {
        out << "frame " << first->frame;
    } else {
        out << "at " << first->at << " s";
    }
    // Set only now, so the step's own time above prints in the default format (1.5 stays 1.5),
    // while the game time below gets two decimals.
    out.setf(std::ios::fixed);
    out.precision(2);
    out << "); the run ended at frame " << engine_->time().frameCount << ", " << engine_->time().time
        << " s of game time";
    return out.str();
}

// Frames, game time and object count are read from the engine at each call; the other fields have
// been building up during the run. The reference is to the member, so a later call changes what it
// shows.
const RunSummary& GameApp::summary() {
    summary_.frames = engine_->time().frameCount;
    summary_.gameSeconds = engine_->time().time;
    summary_.objects = engine_->world().objectCount();
    return summary_;
}

std::string GameApp::summaryText() {
    const RunSummary& s = summary();
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << "frames: " << s.frames << " (" << s.gameSeconds << " s of game time)\n";
    out << "scenes loaded:";
    for (const auto& n : s.scenes)
        out << " " << n;
    out << "\nobjects in the world: " << s.objects << "\n";
    out << "events raised: " << s.eventsRaised;
    bool first = true;
    for (const auto& [name, n] : s.eventCounts) {
        if (n == 0) continue;
        out << (first ? " (" : ", ") << name << " " << n;
        first = false;
    }
    if (!first) out << ")";
    out << "\nlog: " << s.errors << " errors, " << s.warnings << " warnings\n";
    return out.str();
}

} // namespace sb
