#pragma once

#include "app/RunOptions.h"
#include "app/Script.h"
#include "platform/engine/Engine.h"

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sb {

// What a run did, for the summary line of the headless runner.
struct RunSummary {
    std::int64_t frames = 0;
    double gameSeconds = 0.0;
    std::vector<std::string> scenes;
    std::size_t objects = 0;
    std::size_t eventsRaised = 0;
    // By event name; looked up by string_view, so counting a raise allocates only for a new name.
    std::map<std::string, std::size_t, std::less<>> eventCounts;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t contentErrors = 0; // designer data that did not load
};

// The game as both executables run it: one engine with every type registered, the first
// scene, the scripted input and the trace. The desktop game adds a window around it.
class GameApp {
public:
    explicit GameApp(RunOptions options);
    ~GameApp();

    // Creates the engine and loads the first scene; false with a one-line reason on failure.
    bool boot(std::string& error);
    Engine& engine() { return *engine_; }
    const RunOptions& options() const { return options_; }

    void setScript(std::vector<ScriptStep> steps) { script_ = std::move(steps); }
    // Applies the script steps that are due, then runs one frame.
    void frame(float realDelta);
    // Runs the headless loop for the requested frames; returns the process exit code.
    int runHeadless();
    bool finished() const;
    // 1 when designer data failed to load during the run (the lines name file and pointer), else 0.
    int exitCode() const { return summary_.contentErrors > 0 ? 1 : 0; }

    const RunSummary& summary();
    std::string summaryText();

private:
    void applyDueSteps();
    void applyStep(const ScriptStep& s);

    RunOptions options_;
    std::unique_ptr<Engine> engine_;
    std::vector<ScriptStep> script_;
    std::size_t nextStep_ = 0;
    std::ofstream trace_;
    RunSummary summary_;
    std::uint64_t logSink_ = 0;
    std::uint64_t sceneWatch_ = 0;
    std::string lastScene_;
};

} // namespace sb
