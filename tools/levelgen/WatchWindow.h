#pragma once

// The window of `levelgen --watch`: the edited stage as the game shows it when it loads, and its
// measures and verdict beside it, drawn again at each save.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sb::levelgen {

class WatchWindow {
public:
    // A private copy of `content` to show the stage from, a hidden window for the game's drawing
    // and the visible one; null with a reason (no display, no fonts).
    static std::unique_ptr<WatchWindow> open(const std::filesystem::path& content, std::string& error);
    ~WatchWindow();
    WatchWindow(const WatchWindow&) = delete;
    WatchWindow& operator=(const WatchWindow&) = delete;

    // Draws `stage` (a stage template) as the only stage of `level` with `stabs` cuts and shows it
    // with `lines` beside it: the first line large, in green when `good`, else in red. False with a
    // reason; the window then shows the reason.
    bool show(const nlohmann::json& stage, int level, int stabs, const std::vector<std::string>& lines,
              bool good, std::string& error);
    // Handles the window's events; false once it was closed.
    bool pump();
    // The picture shown last, as PNG.
    bool save(const std::filesystem::path& file, std::string& error) const;

    static constexpr int kPanelWidth = 520;

private:
    WatchWindow() = default;
    void present();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sb::levelgen
