#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sb {

// One step of a scripted run, applied at the first frame whose game time reaches `at`.
struct ScriptStep {
    enum class Kind { Pointer, Press, Pause, Focus, Quit };
    double at = 0.0;
    Kind kind = Kind::Pointer;
    std::string pointer; // "down", "drag", "up"
    float x = 0.f, y = 0.f;
    int id = 0;
    std::string target; // Press: name of a UI element or collider object
    bool flag = false;  // Pause / Focus value
    int line = 0;
};

// Reads a script of JSON lines. Blank lines and lines starting with '#' are skipped. On the
// first bad line returns nullopt with "FILE:LINE: reason" in `error`.
std::optional<std::vector<ScriptStep>> loadScript(const std::filesystem::path& file, std::string& error);
std::optional<std::vector<ScriptStep>> parseScript(const std::string& text, const std::string& name,
                                                   std::string& error);

} // namespace sb
