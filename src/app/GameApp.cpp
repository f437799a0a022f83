#include "app/GameApp.h"

#include "analytics/Analytics.h"
#include "app/GameTypes.h"
#include "app/TraceWriter.h"
#include "core/EventManager.h"
#include "platform/admediation/AdMediation.h"
#include "platform/ui/EventSystem.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace sb {

namespace fs = std::filesystem;

GameApp::GameApp(RunOptions options) : options_(std::move(options)) {}

GameApp::~GameApp() {
    if (engine_) {
        engine_->log().unsubscribe(logSink_);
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
            if (m.message.rfind("CONTENT: ", 0) == 0) ++summary_.contentErrors;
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

    EventManager::SetRaiseObserver([this](std::string_view name, const EventParam& p) {
        ++summary_.eventsRaised;
        auto counted = summary_.eventCounts.find(name);
        if (counted == summary_.eventCounts.end())
            counted = summary_.eventCounts.emplace(std::string(name), 0).first;
        ++counted->second;
        if (trace_) {
            const Time& t = engine_->time();
            trace_ << traceLine(t.frameCount, t.time, name, p) << '\n';
        }
    });

    // A run that starts at a later level (the bot's scripts) finds it stored, as a player would.
    if (options_.startLevel) engine.settings().setInt("Level", *options_.startLevel);
    if (!engine.world().loadSceneNow(options_.firstScene)) {
        error = "cannot load the scene '" + options_.firstScene + "' (see the content errors above)";
        return false;
    }
    lastScene_ = options_.firstScene;
    summary_.scenes.push_back(lastScene_);
    return true;
}

void GameApp::applyStep(const ScriptStep& s) {
    Engine& e = *engine_;
    switch (s.kind) {
    case ScriptStep::Kind::Pointer: {
        PointerEvent pe;
        pe.phase = s.pointer == "down" ? PointerPhase::Down
                                       : (s.pointer == "up" ? PointerPhase::Up : PointerPhase::Drag);
        pe.pointerId = s.id;
        pe.position = {s.x, s.y};
        e.input().push(pe);
        break;
    }
    case ScriptStep::Kind::Press: {
        glm::vec2 point{0.f};
        if (!findPressPoint(e, s.target, point)) {
            e.log().error("script line " + std::to_string(s.line) + ": nothing named '" + s.target +
                          "' to press");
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
    }
}

void GameApp::applyDueSteps() {
    const double now = engine_->time().time;
    while (nextStep_ < script_.size() && script_[nextStep_].at <= now + 1e-9) {
        applyStep(script_[nextStep_]);
        ++nextStep_;
    }
}

void GameApp::frame(float realDelta) {
    applyDueSteps();
    engine_->frame(realDelta);
    const World& w = engine_->world();
    if (w.sceneLoadCount() > static_cast<int>(summary_.scenes.size()))
        summary_.scenes.push_back(w.activeSceneName());
}

bool GameApp::finished() const {
    return engine_->quitRequested();
}

int GameApp::runHeadless() {
    int frames = 300;
    if (options_.frames) {
        frames = *options_.frames;
    } else if (options_.seconds) {
        frames = static_cast<int>(
            std::ceil(*options_.seconds / static_cast<double>(Engine::kHeadlessStep) - 1e-6));
    } else if (!script_.empty()) {
        frames = static_cast<int>(
            std::ceil((script_.back().at + 2.0) / static_cast<double>(Engine::kHeadlessStep)));
    }
    for (int i = 0; i < frames && !finished(); ++i)
        frame(Engine::kHeadlessStep);
    if (!finished()) engine_->quit();
    trace_.flush();
    return exitCode();
}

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
    if (!s.eventCounts.empty()) {
        out << " (";
        bool first = true;
        for (const auto& [name, n] : s.eventCounts) {
            out << (first ? "" : ", ") << name << " " << n;
            first = false;
        }
        out << ")";
    }
    out << "\nlog: " << s.errors << " errors, " << s.warnings << " warnings\n";
    return out.str();
}

} // namespace sb
