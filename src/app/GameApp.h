#pragma once

#include "app/ContentWatch.h"
#include "app/RunOptions.h"
#include "app/Script.h"
#include "platform/engine/Engine.h"

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

// What a run did, for the summary line of the headless runner.
struct RunSummary {
    std::int64_t frames = 0;
    double gameSeconds = 0.0;
    std::vector<std::string> scenes;
    std::size_t objects = 0;
    std::size_t eventsRaised = 0;
    // By event name, every event of the table from the start (0 until raised); looked up by
    // string_view, so counting a raise allocates only for a name outside the table.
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

    void setScript(std::vector<ScriptStep> steps);
    // Writes a PNG of the frame just drawn; set by the window loop, which owns the renderer.
    using FrameGrabber = std::function<bool(const std::filesystem::path&, std::string& error)>;
    void setFrameGrabber(FrameGrabber grab) { grab_ = std::move(grab); }

    // Applies the input steps that are due, runs one frame, then takes the screenshots and UI
    // dumps that are due.
    void frame(float realDelta);
    // Frames of a fixed-step run: --frames, --seconds, or the script's last step and 2 s more
    // (300 without any of them).
    std::int64_t plannedFrames() const;
    // Runs the headless loop for the planned frames; returns the process exit code.
    int runHeadless();
    bool finished() const;
    // A screenshot or UI dump of the script could not be written.
    bool outputFailed() const { return outputFailures_ > 0; }
    // 1 when designer data failed to load during the run (the lines name file and pointer) or a
    // screenshot or UI dump of the script could not be written, else 0.
    int exitCode() const { return summary_.contentErrors > 0 || outputFailed() ? 1 : 0; }
    // The first log line that made exitCode() 1 (empty while it is 0): a --quiet run prints it.
    const std::string& exitReason() const { return exitReason_; }

    // The live reload of --watch; null without it.
    ContentWatch* watch() { return watch_.get(); }

    // Empty, or one line on the script steps the run ended before (frames or game time ran out
    // first, or time stood still behind the store or an ad): how many, and the first of them.
    std::string unreachedSteps() const;

    const RunSummary& summary();
    std::string summaryText();

private:
    // Script steps of one phase with a cursor per key; due() hands out those now due, in the
    // order of their lines.
    struct StepQueue {
        std::vector<ScriptStep> byTime, byFrame;
        std::size_t nextTime = 0, nextFrame = 0;
        template <class F>
        void runDue(std::int64_t frames, double time, F&& apply);
    };
    void applyStep(const ScriptStep& s);
    void observe(const ScriptStep& s);
    void countRaise(std::string_view name);

    RunOptions options_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<ContentWatch> watch_;
    StepQueue input_, observe_;
    FrameGrabber grab_;
    int outputFailures_ = 0;
    bool traceFailed_ = false; // a write of the trace failed: reported once, not tried again
    void flushTrace();
    std::string exitReason_;
    bool closing_ = false; // the engine is shutting down: events are no longer counted or traced
    std::ofstream trace_;
    RunSummary summary_;
    // Recent counters by where the name's characters are (the game raises constant names),
    // checked against the counter's key before use, so a raise costs no map walk.
    struct CountSlot {
        const char* data = nullptr;
        std::pair<const std::string, std::size_t>* counter = nullptr;
    };
    std::array<CountSlot, 32> countSlots_{};
    std::uint64_t logSink_ = 0;
    std::uint64_t sceneWatch_ = 0;
    std::string lastScene_;
};

} // namespace sb
