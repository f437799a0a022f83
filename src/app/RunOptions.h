#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sb {

// The highest --level: far beyond any player, and low enough that the analytics level id
// (level * 1000 + stage) stays well inside an int.
inline constexpr int kMaxStartLevel = 1'000'000;

// Command-line options shared by the headless runner and the desktop game.
struct RunOptions {
    bool headless = false;
    std::filesystem::path contentDir;
    std::filesystem::path dataDir;
    std::optional<int> frames;
    std::optional<double> seconds;
    std::filesystem::path script;
    std::filesystem::path trace;
    std::uint64_t seed = 1;
    std::string endpoint;
    std::string adsProfile;
    std::string firstScene = "Boot";
    std::optional<int> startLevel;         // stored as "Level" before the first scene loads
    std::filesystem::path screenshot;      // PNG of the last frame of a windowed run (--frames N)
    int windowWidth = 0, windowHeight = 0; // --window WxH: the window's size (0: the default)
    bool printSettings = false;
    bool printEventLog = false;
    bool verbose = false;
    bool quiet = false;
    bool watch = false; // reload the stage in play when a content file changes
    bool help = false;
};

// Parses argv; on bad input returns nullopt and sets `error` to one line. An --endpoint that the
// upload rule refuses is bad input when `refuseEndpoint` is set (a command line's typo ends the
// run); otherwise it is kept, and the analytics client refuses it once in the log and keeps the
// events (a browser page whose own origin the rule refuses still plays).
std::optional<RunOptions> parseRunOptions(const std::vector<std::string>& args, std::string& error,
                                          bool refuseEndpoint = true);
std::string usageText();

} // namespace sb
