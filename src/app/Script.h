#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sb {

// The longest run the runner plays: 10^9 frames (about 193 days of game time at 60 frames a
// second). Longer frame counts, seconds or step times are refused, so every count fits.
inline constexpr std::int64_t kMaxRunFrames = 1'000'000'000;
inline constexpr double kMaxRunSeconds = static_cast<double>(kMaxRunFrames) / 60.0;

// One step of a scripted run. A step is due once the frames run so far reach `frame` (when
// keyed by frame) or their game time reaches `at` (when keyed by time): frame-keyed steps also
// fire while the time scale is 0 (the store or a rewarded ad open). Input steps (pointer,
// press, pause, focus, quit) apply before the next frame runs; screenshot and dump_ui steps
// record the frame that has just been drawn.
struct ScriptStep {
    enum class Kind { Pointer, Press, Pause, Focus, Quit, Screenshot, DumpUi };
    bool byFrame = false;
    double at = 0.0;        // game seconds, when !byFrame
    std::int64_t frame = 0; // frames run, when byFrame
    Kind kind = Kind::Pointer;
    std::string pointer; // "down", "drag", "up"
    float x = 0.f, y = 0.f;
    int id = 0;
    std::string target;         // Press: name or path of a UI element or collider object
    std::filesystem::path file; // Screenshot / DumpUi: where to write
    bool flag = false;          // Pause / Focus value
    int line = 0;

    bool observes() const { return kind == Kind::Screenshot || kind == Kind::DumpUi; }
};

// A script is at most this long, and so is each of its lines: a longer one (a device that never
// ends, a file that is not a script) is refused with one line instead of filling memory.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxScriptLineBytes = std::size_t{64} << 10;

// Reads a script of JSON lines. Blank lines and lines starting with '#' are skipped. On the
// first bad line returns nullopt with "FILE:LINE: reason" in `error`. Steps come back in the
// order they fall due: time-keyed ones by time, then frame-keyed ones by frame, each stable.
// A line is one JSON object with each key once; a NUL byte anywhere refuses it.
std::optional<std::vector<ScriptStep>> loadScript(const std::filesystem::path& file, std::string& error);
// True when a step takes a screenshot, which needs the renderer.
bool takesScreenshots(const std::vector<ScriptStep>& steps);
std::optional<std::vector<ScriptStep>> parseScript(const std::string& text, const std::string& name,
                                                   std::string& error);

} // namespace sb
