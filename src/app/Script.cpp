/*
 * Reads a script of one JSON object per line into a sorted list of steps, or stops at the first
 * bad line with its file name and line number. Loading a file only gathers its text under the size
 * limits; the parser then applies those limits again, since it can also be called with text
 * directly. Each line is checked for form first, then for its time or frame, then for its single
 * action. The helpers at the top exist to give precise reasons where the JSON library would refuse
 * or accept a line without one.
 */
#include "app/Script.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace sb {

namespace {

using json = nlohmann::json;

// Why a line that is not JSON was refused. The JSON reader refuses a number beyond double range
// as it refuses a syntax error; that number and the field it belongs to are named instead.
std::string whyNotJson(const std::string& line) {
    // lastString holds the text of the latest string, and a colon outside a string makes it the
    // current key. For {"at": 1e999} the key is "at" when the number is reached, and the result
    // reads: "at" is out of range (1e999).
    std::string key, lastString;
    bool inString = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that an escaped quote does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            } else {
                lastString += c;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            lastString.clear();
        } else if (c == ':') {
            key = lastString;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i + 1;
            while (end < line.size() &&
                   std::string_view("0123456789.eE+-").find(line[end]) != std::string_view::npos)
                ++end;
            const std::string number = line.substr(i, end - i);
            // strtod sets errno on a range error but does not clear it on success, so an old
            // ERANGE would be taken for this number's.
            errno = 0;
            const double v = std::strtod(number.c_str(), nullptr);
            // A number too close to zero may set ERANGE as well, but its result is finite; the
            // infinity test keeps only the overflow.
            if (errno == ERANGE && std::isinf(v)) {
                return (key.empty() ? std::string("a number") : "\"" + key + "\"") + " is out of range (" +
                       number + ")";
            }
            // The loop's own step then moves to the first character after the number.
            i = end - 1;
        }
    }
    return "not a JSON object";
}

// An integer field within [lo, hi]; false when it is absent, not an integer or out of range.
bool integerIn(const json& j, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    // The reader stores non-negative integers as unsigned. They are compared with hi before the
    // cast, because a value above the signed 64-bit range would change on conversion and could
    // look valid. This needs hi to be non-negative. A number written as 3.0 is a float and is
    // refused below.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(hi)) return false;
        out = static_cast<std::int64_t>(v);
        return out >= lo;
    }
    if (!j.is_number_integer()) return false;
    out = j.get<std::int64_t>();
    return out >= lo && out <= hi;
}

// Sizes in the words of the refusal: "16 MiB", "64 KiB".
std::string sizeText(std::size_t bytes) {
    // Only whole multiples of 1 MiB are given in MiB; other sizes are shown in KiB, rounded down.
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
}

// The line as JSON (discarded when it is not), with the first key that one of its objects holds
// twice in `repeated`: the JSON reader would keep the last of them without a word.
json parseLine(const std::string& line, std::optional<std::string>& repeated) {
    // One list of keys per object still open, the innermost last. The same key in an outer and a
    // nested object is therefore no repeat: {"a": {"x": 1}, "x": 2} passes.
    std::vector<std::vector<std::string>> open;
    json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            if (!open.empty()) open.pop_back();
        } else if (event == json::parse_event_t::key && !open.empty() && parsed.is_string()) {
            auto& keys = open.back();
            const auto& k = parsed.get_ref<const std::string&>();
            if (std::find(keys.begin(), keys.end(), k) != keys.end()) {
                if (!repeated) repeated = k;
            } else {
                keys.push_back(k);
            }
        }
        // True keeps the element; the callback only watches and leaves the result unchanged.
        return true;
    };
    // The false turns exceptions off, so a syntax error comes back as a discarded value for the
    // caller to test.
    return json::parse(line, check, false);
}

} // namespace

bool takesScreenshots(const std::vector<ScriptStep>& steps) {
    return std::any_of(steps.begin(), steps.end(),
                       [](const ScriptStep& s) { return s.kind == ScriptStep::Kind::Screenshot; });
}

std::optional<std::vector<ScriptStep>> loadScript(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    // The error code overload does not throw. A path that does not exist gives false here and is
    // reported by the failed open below.
    if (std::filesystem::is_directory(file, ec)) {
        error = file.string() + ": is a folder, not a script";
        return std::nullopt;
    }
    // Read in pieces, each line measured as it comes, so that an endless input (a device, a pipe
    // that never closes a line) stops at the first limit it passes.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot open script";
        return std::nullopt;
    }
    std::string text;
    std::size_t lineStart = 0;
    int lineNo = 1;
    char buffer[16384];
    // The last piece is usually shorter than the buffer, which makes read() fail although bytes
    // arrived; gcount() lets that piece through. The next read then yields 0 bytes and ends the
    // loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        text.append(buffer, got);
        // Only the new bytes are searched for line ends; lineStart and lineNo carry over from the
        // pieces before.
        for (std::size_t i = text.size() - got; i < text.size(); ++i) {
            if (text[i] != '\n') continue;
            lineStart = i + 1;
            ++lineNo;
        }
        // Measures the line still open at the end of this piece. A long line that was also closed
        // within the piece is caught by parseScript.
        if (text.size() - lineStart > kMaxScriptLineBytes) {
            error = file.string() + ":" + std::to_string(lineNo) + ": line longer than " +
                    sizeText(kMaxScriptLineBytes);
            return std::nullopt;
        }
        if (text.size() > kMaxScriptBytes) {
            error = file.string() + ": script larger than " + sizeText(kMaxScriptBytes);
            return std::nullopt;
        }
    }
    // The loop ends the same way at the end of the file and on a read error; bad() tells them
    // apart, so a script cut short by an error is not run.
    if (in.bad()) {
        error = file.string() + ": cannot read script";
        return std::nullopt;
    }
    return parseScript(text, file.string(), error);
}

std::optional<std::vector<ScriptStep>> parseScript(const std::string& text, const std::string& name,
                                                   std::string& error) {
    std::vector<ScriptStep> steps;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // Reads lineNo when called, so the message names the line in hand.
    auto fail = [&](const std::string& why) {
        error = name + ":" + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    if (text.size() > kMaxScriptBytes) {
        error = name + ": script larger than " + sizeText(kMaxScriptBytes);
        return std::nullopt;
    }
    const std::string maxFrames = std::to_string(kMaxRunFrames);
    const std::string maxSeconds = std::to_string(static_cast<std::int64_t>(kMaxRunSeconds));
    while (std::getline(lines, line)) {
        ++lineNo;
        const auto first = line.find_first_not_of(" \t\r");
        // Measured before comments are skipped, so the limit holds for them too.
        if (line.size() > kMaxScriptLineBytes)
            return fail("line longer than " + sizeText(kMaxScriptLineBytes));
        // The JSON reader takes a NUL for the end of its input and would ignore what follows.
        if (line.find('\0') != std::string::npos) return fail("holds a NUL byte");
        // Blank lines and comments are skipped after lineNo was raised, so reported numbers match
        // the file.
        if (first == std::string::npos || line[first] == '#') continue;
        std::optional<std::string> repeated;
        const json j = parseLine(line, repeated);
        // The order matters: a line that did not parse has no fields to look up, and an array or a
        // bare number is valid JSON but no step.
        if (j.is_discarded()) return fail(whyNotJson(line));
        if (!j.is_object()) return fail("not a JSON object");
        if (repeated) return fail("\"" + *repeated + "\" is given twice");
        ScriptStep s;
        s.line = lineNo;
        const auto at = j.find("at");
        const auto frame = j.find("frame");
        if (at != j.end() && frame != j.end()) return fail("give either \"at\" or \"frame\", not both");
        if (frame != j.end()) {
            if (!integerIn(*frame, 0, kMaxRunFrames, s.frame))
                return fail("\"frame\" must be an integer from 0 to " + maxFrames);
            s.byFrame = true;
        } else {
            // The tests run left to right, so the value is read only once the field is known to
            // exist and to be a number.
            if (at == j.end() || !at->is_number() || !std::isfinite(at->get<double>()) ||
                at->get<double>() < 0)
                return fail(
                    "needs \"at\": a non-negative game time in seconds, or \"frame\": a frame number");
            s.at = at->get<double>();
            if (s.at > kMaxRunSeconds) return fail("\"at\" must be at most " + maxSeconds + " seconds");
        }
        // Returns the reason for a refusal, or nullopt when the coordinate was stored. The range
        // is tested as a double, since converting a value beyond FLT_MAX, such as 1e300, to float
        // is undefined.
        auto coordinate = [&](const char* key, float& out) -> std::optional<std::string> {
            auto it = j.find(key);
            if (it == j.end() || !it->is_number()) return "a pointer step needs numbers \"x\" and \"y\"";
            const double v = it->get<double>();
            if (!std::isfinite(v) || std::abs(v) > FLT_MAX)
                return "\"" + std::string(key) + "\" is out of range";
            out = static_cast<float>(v);
            return std::nullopt;
        };
        // Uses the found entry without testing that it exists, so it may be called only for a key
        // the line holds.
        auto fileField = [&](const char* key) -> bool {
            auto it = j.find(key);
            if (!it->is_string() || it->get<std::string>().empty()) return false;
            s.file = it->get<std::string>();
            return true;
        };
        // One action per line: of two, the second would be dropped without a word.
        std::vector<std::string> actions;
        // The order of this list decides which two names the message shows, whatever their order
        // on the line.
        for (const char* key : {"pointer", "press", "pause", "focus", "quit", "screenshot", "dump_ui"})
            if (j.contains(key)) actions.emplace_back(key);
        if (actions.size() > 1)
            return fail("one action per line, not both \"" + actions[0] + "\" and \"" + actions[1] + "\"");
        if (auto p = j.find("pointer"); p != j.end()) {
            if (!p->is_string()) return fail("\"pointer\" must be \"down\", \"drag\" or \"up\"");
            s.pointer = p->get<std::string>();
            if (s.pointer != "down" && s.pointer != "drag" && s.pointer != "up")
                return fail("\"pointer\" must be \"down\", \"drag\" or \"up\"");
            if (auto why = coordinate("x", s.x)) return fail(*why);
            if (auto why = coordinate("y", s.y)) return fail(*why);
            // The id is optional; without it the step keeps the default of ScriptStep.
            if (auto id = j.find("id"); id != j.end()) {
                std::int64_t v = 0;
                if (!integerIn(*id, 0, INT_MAX, v))
                    return fail("\"id\" must be an integer from 0 to " + std::to_string(INT_MAX));
                s.id = static_cast<int>(v);
            }
            s.kind = ScriptStep::Kind::Pointer;
        } else if (auto pr = j.find("press"); pr != j.end()) {
            if (!pr->is_string() || pr->get<std::string>().empty())
                return fail("\"press\" needs an object name or path");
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
            // {"quit": false} is refused rather than taken as a step that does nothing.
            if (!q->is_boolean() || !q->get<bool>()) return fail("\"quit\" must be true");
            s.kind = ScriptStep::Kind::Quit;
        } else if (j.contains("screenshot")) {
            if (!fileField("screenshot")) return fail("\"screenshot\" needs a file name");
            s.kind = ScriptStep::Kind::Screenshot;
        } else if (j.contains("dump_ui")) {
            if (!fileField("dump_ui")) return fail("\"dump_ui\" needs a file name");
            s.kind = ScriptStep::Kind::DumpUi;
        } else {
            // Also reached by a line that has a time but no action at all.
            return fail("unknown step (pointer, press, pause, focus, quit, screenshot, dump_ui)");
        }
        steps.push_back(std::move(s));
    }
    // Timed steps come first, then frame steps, each group in rising order; the stable sort keeps
    // steps due together in the order of their lines. Lines with frame 10, at 2, frame 3 and at
    // 1.5 end up as at 1.5, at 2, frame 3, frame 10.
    std::stable_sort(steps.begin(), steps.end(), [](const ScriptStep& a, const ScriptStep& b) {
        if (a.byFrame != b.byFrame) return !a.byFrame;
        return a.byFrame ? a.frame < b.frame : a.at < b.at;
    });
    // A script of blank lines and comments gives an empty list, which is a success and not
    // nullopt.
    return steps;
}

} // namespace sb
