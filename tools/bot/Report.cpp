/*
 * Writes the bot's stage records as JSON, reads them back with checks on every field, and computes
 * a digest of the content folder that a report carries along. reportText and parseReport are a
 * pair: a field added to one has to be added to the other, and both convert between the 0-based
 * stage of a record and the 1-based stage of the text. parseReport gives either a whole report or
 * none, with the place of the first problem in the error text.
 */
#include "Report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace sb::bot {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// One step of 64-bit FNV-1a per byte, xor before multiply. The state stays with the caller, so
// data fed in pieces hashes the same as in one go.
void mix(std::uint64_t& h, const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= kFnvPrime;
    }
}

} // namespace

// Covers relative names and bytes, so a renamed file changes the digest as an edited one does,
// while moving the whole folder doesn't.
std::string contentDigest(const fs::path& content) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(content, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), content, ec).generic_string());
    // Directory iteration has no fixed order; without the sort the same content could give
    // different digests.
    std::sort(files.begin(), files.end());
    std::uint64_t h = kFnvOffset;
    std::vector<char> buffer(1 << 16);
    for (const std::string& name : files) {
        // The terminator marks where the name ends and the file's bytes begin.
        mix(h, name.c_str(), name.size() + 1); // the name with its terminator
        std::ifstream in(content / name, std::ios::binary);
        // The last read usually comes up short and fails, yet its bytes still count, hence the
        // gcount test. A file of 70000 bytes is mixed as 65536 and then 4464.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            mix(h, buffer.data(), static_cast<std::size_t>(in.gcount()));
        const char end = '\n';
        mix(h, &end, 1);
    }
    // Sixteen hex digits, padded with zeros, and the terminator.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, h);
    return hex;
}

std::string reportText(const Report& report) {
    json stages = json::array();
    for (const StageRecord& s : report.stages)
        stages.push_back({{"level", s.level},
                          {"stage", s.stage + 1},
                          {"template", s.templ},
                          {"bonus", s.bonus},
                          {"searched", s.searched},
                          {"won", s.won},
                          {"carelessLoses", s.carelessLoses},
                          {"winners", s.winners},
                          {"tried", s.tried},
                          {"candies", s.candies},
                          {"candiesLeft", s.candiesLeft},
                          {"winningCuts", s.winningCuts},
                          {"mechanics", s.mechanics}});
    const json doc = {{"content", report.contentDigest}, {"stages", stages}};
    // The argument is the indent, one space per depth, which puts each value on its own line.
    return doc.dump(1) + "\n";
}

std::optional<Report> parseReport(const std::string& text, std::string& error) {
    // With exceptions turned off, bad text comes back as a discarded value instead of a throw.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "not JSON";
        return std::nullopt;
    }
    if (!doc.is_object() || !doc.contains("content") || !doc["content"].is_string() ||
        !doc.contains("stages") || !doc["stages"].is_array()) {
        error = "expected an object with \"content\" (text) and \"stages\" (a list)";
        return std::nullopt;
    }
    Report out;
    out.contentDigest = doc["content"].get<std::string>();
    std::size_t index = 0;
    for (const json& s : doc["stages"]) {
        // Counts from 0 as a JSON pointer does, so a bad level in the first entry reads
        // "/stages/0/level: expected a whole number from 1".
        const std::string where = "/stages/" + std::to_string(index++);
        auto fail = [&](const std::string& field, const char* what) {
            error = where + "/" + field + ": expected " + what;
            return std::nullopt;
        };
        if (!s.is_object()) {
            error = where + ": expected an object";
            return std::nullopt;
        }
        StageRecord r;
        // Leaves the target untouched on failure. A number written as 2.0 is refused, because the
        // JSON library holds it as floating point.
        auto integer = [&](const char* key, int& into, int least) {
            const auto it = s.find(key);
            if (it == s.end() || !it->is_number_integer()) return false;
            const auto v = it->get<std::int64_t>();
            // Checked at 64 bits before narrowing, so the cast to int can't lose anything.
            if (v < least || v > 1000000) return false;
            into = static_cast<int>(v);
            return true;
        };
        auto flag = [&](const char* key, bool& into) {
            const auto it = s.find(key);
            if (it == s.end() || !it->is_boolean()) return false;
            into = it->get<bool>();
            return true;
        };
        // An empty list is fine, but one entry that isn't text refuses the whole field. The names
        // aren't compared with kMechanics.
        auto texts = [&](const char* key, std::vector<std::string>& into) {
            const auto it = s.find(key);
            if (it == s.end() || !it->is_array()) return false;
            for (const json& t : *it) {
                if (!t.is_string()) return false;
                into.push_back(t.get<std::string>());
            }
            return true;
        };
        int stage = 0;
        if (!integer("level", r.level, 1)) return fail("level", "a whole number from 1");
        if (!integer("stage", stage, 1)) return fail("stage", "a whole number from 1");
        r.stage = stage - 1;
        if (!s.contains("template") || !s["template"].is_string()) return fail("template", "text");
        r.templ = s["template"].get<std::string>();
        // The pointers lead into r, so each flag lands straight in its field, and the first bad
        // one names itself in the error.
        for (const auto& [key, into] : {std::pair<const char*, bool*>{"bonus", &r.bonus},
                                        {"searched", &r.searched},
                                        {"won", &r.won},
                                        {"carelessLoses", &r.carelessLoses}})
            if (!flag(key, *into)) return fail(key, "true or false");
        for (const auto& [key, into] : {std::pair<const char*, int*>{"winners", &r.winners},
                                        {"tried", &r.tried},
                                        {"candies", &r.candies},
                                        {"candiesLeft", &r.candiesLeft}})
            if (!integer(key, *into, 0)) return fail(key, "a whole number from 0");
        // Together with the lower bound of 0 this keeps share() between 0 and 1.
        if (r.winners > r.tried) return fail("winners", "no more than \"tried\"");
        if (r.candiesLeft > r.candies) return fail("candiesLeft", "no more than \"candies\"");
        if (!texts("winningCuts", r.winningCuts)) return fail("winningCuts", "a list of texts");
        if (!texts("mechanics", r.mechanics)) return fail("mechanics", "a list of texts");
        out.stages.push_back(std::move(r));
    }
    return out;
}

} // namespace sb::bot
