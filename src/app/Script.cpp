#include "app/Script.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace sb {

std::optional<std::vector<ScriptStep>> loadScript(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot open script";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parseScript(ss.str(), file.string(), error);
}

std::optional<std::vector<ScriptStep>> parseScript(const std::string& text, const std::string& name,
                                                   std::string& error) {
    std::vector<ScriptStep> steps;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = name + ":" + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
        auto at = j.find("at");
        if (at == j.end() || !at->is_number() || !std::isfinite(at->get<double>()) || at->get<double>() < 0)
            return fail("needs \"at\": a non-negative game time in seconds");
        ScriptStep s;
        s.at = at->get<double>();
        s.line = lineNo;
        auto number = [&](const char* key, float& out) -> bool {
            auto it = j.find(key);
            if (it == j.end() || !it->is_number()) return false;
            out = it->get<float>();
            return std::isfinite(out);
        };
        if (auto p = j.find("pointer"); p != j.end()) {
            if (!p->is_string()) return fail("\"pointer\" must be \"down\", \"drag\" or \"up\"");
            s.pointer = p->get<std::string>();
            if (s.pointer != "down" && s.pointer != "drag" && s.pointer != "up")
                return fail("\"pointer\" must be \"down\", \"drag\" or \"up\"");
            if (!number("x", s.x) || !number("y", s.y))
                return fail("a pointer step needs numbers \"x\" and \"y\"");
            if (auto id = j.find("id"); id != j.end()) {
                if (!id->is_number_integer()) return fail("\"id\" must be an integer");
                s.id = id->get<int>();
            }
            s.kind = ScriptStep::Kind::Pointer;
        } else if (auto pr = j.find("press"); pr != j.end()) {
            if (!pr->is_string() || pr->get<std::string>().empty())
                return fail("\"press\" needs an object name");
            s.kind = ScriptStep::Kind::Press;
            s.target = pr->get<std::string>();
        } else if (auto pa = j.find("pause"); pa != j.end()) {
            if (!pa->is_boolean()) return fail("\"pause\" must be true or false");
            s.kind = ScriptStep::Kind::Pause;
            s.flag = pa->get<bool>();
        } else if (auto fo = j.find("focus"); fo != j.end()) {
            if (!fo->is_boolean()) return fail("\"focus\" must be true or false");
            s.kind = ScriptStep::Kind::Focus;
            s.flag = fo->get<bool>();
        } else if (auto q = j.find("quit"); q != j.end()) {
            if (!q->is_boolean() || !q->get<bool>()) return fail("\"quit\" must be true");
            s.kind = ScriptStep::Kind::Quit;
        } else {
            return fail("unknown step (pointer, press, pause, focus, quit)");
        }
        steps.push_back(std::move(s));
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
    return steps;
}

} // namespace sb
