/*
 * Stores the measures of stages as JSON and reads them back, judges them against the limits of the
 * difficulty curve, and looks for stages that are laid out nearly alike. The curve check rests on
 * one difficulty figure per level, which it averages over groups of five and compares within each
 * world. The search for lookalikes works on the content files instead: the level records name the
 * templates, each template is reduced to a sorted list of pieces, and the lists are compared pair
 * by pair. Nothing is shared between calls; results come back as lists of breaches, empty when all
 * rules hold.
 */
#include "PlayerCurve.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace sb::bot {

namespace fs = std::filesystem;
using nlohmann::json;

bool PlayerMeasures::cheeseWins() const {
    return std::any_of(cheese.begin(), cheese.end(), [](const Cheese& c) { return c.wins; });
}

// The stage number is written from 1 although it is held from 0. The trials and seconds of a
// measure are not written, so they are back at 0 after a round trip.
std::string measuresText(const std::string& digest, const std::vector<PlayerMeasures>& all) {
    // Made an array explicitly, so that an empty set of measures is written as an empty list and
    // not as null, which the reader would refuse.
    json stages = json::array();
    for (const PlayerMeasures& m : all) {
        json cheese = json::array();
        for (const Cheese& c : m.cheese)
            cheese.push_back({{"move", c.name}, {"wins", c.wins}});
        stages.push_back({{"level", m.level},
                          {"stage", m.stage + 1},
                          {"template", m.templ},
                          {"bonus", m.bonus},
                          {"moving", m.moving},
                          {"windowY", m.windowY},
                          {"windowDepth", m.windowDepth},
                          {"windowX", m.windowX},
                          {"windowTime", m.windowTime},
                          {"bestIdea", m.bestIdea},
                          {"ideas", m.ideas},
                          {"naiveTries", m.naiveTries},
                          {"naiveFails", m.naiveFails},
                          {"cheese", cheese}});
    }
    json doc = {{"contentDigest", digest}, {"pixelsPerUnit", kPixelsPerUnit}, {"stages", stages}};
    return doc.dump(1) + "\n";
}

namespace {

// A count or level number: an integer within 0 .. 1e6 (a figure out of range would overflow).
int count(const json& s, const char* key) {
    // A missing key throws here as well, and the caller turns either exception into its error
    // text. A number written as 3.0 is refused, since JSON reads it as a floating-point value.
    const json& v = s.at(key);
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 1000000)
        throw std::runtime_error(std::string(key) + ": not a count");
    return static_cast<int>(v.get<long long>());
}

// Accepts whole numbers too and sets no range, because a window in time of -1 is a valid figure
// for a still stage.
double figure(const json& s, const char* key) {
    const json& v = s.at(key);
    if (!v.is_number()) throw std::runtime_error(std::string(key) + ": not a number");
    return v.get<double>();
}

} // namespace

bool parseMeasures(const std::string& text, std::string& digest, std::vector<PlayerMeasures>& out,
                   std::string& error) {
    // With exceptions switched off, a syntax error yields a discarded value, which the next line
    // tests.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return false;
    }
    // Stages are collected here first, so a bad entry halfway through leaves `out` as it was. The
    // digest is set earlier and may already hold the file's value when a later entry fails.
    std::vector<PlayerMeasures> read;
    try {
        digest = doc.at("contentDigest").get<std::string>();
        const json& stages = doc.at("stages");
        if (!stages.is_array()) throw std::runtime_error("stages: not a list");
        for (const json& s : stages) {
            PlayerMeasures m;
            m.level = count(s, "level");
            // Back to counting from 0: stage 1 in the file becomes 0.
            m.stage = count(s, "stage") - 1;
            m.templ = s.at("template").get<std::string>();
            m.bonus = s.at("bonus").get<bool>();
            m.moving = s.at("moving").get<bool>();
            m.windowY = figure(s, "windowY");
            m.windowDepth = figure(s, "windowDepth");
            m.windowX = figure(s, "windowX");
            m.windowTime = figure(s, "windowTime");
            m.bestIdea = s.at("bestIdea").get<std::string>();
            m.ideas = count(s, "ideas");
            m.naiveTries = count(s, "naiveTries");
            m.naiveFails = count(s, "naiveFails");
            const json& cheese = s.at("cheese");
            if (!cheese.is_array()) throw std::runtime_error("cheese: not a list");
            for (const json& c : cheese)
                m.cheese.push_back({c.at("move").get<std::string>(), c.at("wins").get<bool>()});
            read.push_back(std::move(m));
        }
    } catch (const std::exception& e) {
        // Covers both the checks above and the library's own exceptions for a missing key or a
        // wrong type.
        error = e.what();
        return false;
    }
    // Appends, so whatever the caller already had in `out` stays in front.
    out.insert(out.end(), read.begin(), read.end());
    return true;
}

} // namespace sb::bot

namespace sb::bot {

namespace {

// Formats one or two doubles. A format with a single placeholder ignores `b`, and text beyond 127
// characters is cut off.
std::string fmt(const char* format, double a, double b = 0.0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

std::string stageWhere(const PlayerMeasures& m) {
    return "templates/" + m.templ + ".json (level " + std::to_string(m.level) + " stage " +
           std::to_string(m.stage + 1) + ")";
}

// Mean difficulty of the levels [first, last] that have one; -1 when none.
double groupDifficulty(const std::vector<PlayerMeasures>& all, int first, int last) {
    // Each level weighs the same, however many stages it has, and levels without a figure are
    // skipped: 0.2, none and 0.4 give 0.3.
    double sum = 0.0;
    int n = 0;
    for (int l = first; l <= last; ++l)
        if (const double d = levelDifficulty(all, l); d >= 0.0) {
            sum += d;
            ++n;
        }
    return n > 0 ? sum / n : -1.0;
}

} // namespace

// Pools the tries of all the level's stages instead of averaging their rates, so a stage with more
// tries weighs more: 10 fails of 20 and 10 of 80 give 20 of 100, or 0.20. Without any tries the
// result is -1, which callers must test before using it as a rate.
double levelDifficulty(const std::vector<PlayerMeasures>& all, int level) {
    int tries = 0, fails = 0;
    for (const PlayerMeasures& m : all)
        if (m.level == level && !m.bonus) {
            tries += m.naiveTries;
            fails += m.naiveFails;
        }
    return tries > 0 ? static_cast<double>(fails) / tries : -1.0;
}

// Runs the rules one after another and collects every breach instead of stopping at the first. The
// limit worldLevels must be positive, since the loop over worlds advances by it.
std::vector<CurveBreach> checkPlayerCurve(const std::vector<PlayerMeasures>& all, const CurveLimits& limits) {
    std::vector<CurveBreach> out;
    int lastLevel = 0;
    for (const PlayerMeasures& m : all)
        lastLevel = std::max(lastLevel, m.level);

    // A gentle start.
    if (const double d = groupDifficulty(all, 1, 5); d >= limits.startFailRate)
        out.push_back({"gentle start", "levels 1-5",
                       fmt("naive fail rate %.0f %%, limit %.0f %%", d * 100, limits.startFailRate * 100)});
    if (const double d = levelDifficulty(all, 1); d >= limits.firstFailRate)
        out.push_back({"gentle start", "level 1",
                       fmt("naive fail rate %.0f %%, limit %.0f %%", d * 100, limits.firstFailRate * 100)});

    // The fairness floor: room for a finger.
    for (const PlayerMeasures& m : all) {
        if (m.bonus) continue;
        if (m.windowY < limits.floorY)
            out.push_back({"fairness floor", stageWhere(m),
                           fmt("window in y %.1f px, floor %.1f px", m.windowY, limits.floorY)});
        // A negative time means there is no figure and is passed over, while 0 means that no start
        // time wins and is a breach.
        if (m.moving && m.windowTime >= 0.0 && m.windowTime < limits.floorTime)
            out.push_back({"fairness floor", stageWhere(m),
                           fmt("window in time %.2f s, floor %.2f s", m.windowTime, limits.floorTime)});
    }

    // Rising per world, without spikes.
    for (int first = 1; first <= lastLevel; first += limits.worldLevels) {
        // The last world may be unfinished, so its end is held to the highest level measured.
        const int last = std::min(lastLevel, first + limits.worldLevels - 1);
        // How much the world climbs from its first five levels to its last five: from 0.20 to 0.50
        // is a step of 0.30. It is used below as the largest rise allowed between two neighbouring
        // levels.
        const double step = groupDifficulty(all, last - 4, last) - groupDifficulty(all, first, first + 4);
        // Starts anew in each world, so a world may open easier than the one before it ended.
        double previous = -1.0;
        // Only whole groups of five are compared; levels left over at the end of an unfinished
        // world are not judged by this rule.
        for (int g = first; g + 4 <= last; g += 5) {
            const double d = groupDifficulty(all, g, g + 4);
            // With a tolerance of 0.05, a group at 0.36 after one at 0.40 passes and one at 0.34
            // is a breach.
            if (previous >= 0.0 && d >= 0.0 && d < previous - limits.fallTolerance)
                out.push_back({"rising per world",
                               "levels " + std::to_string(g) + "-" + std::to_string(g + 4),
                               fmt("naive fail rate %.0f %% after %.0f %%", d * 100, previous * 100)});
            // A group without a figure leaves the earlier value in place, so the next group is
            // compared across the gap.
            if (d >= 0.0) previous = d;
        }
        // A flat or falling world has a step of 0 or less, and the floor then still leaves room
        // for small rises.
        const double allowed = std::max(step, limits.spikeFloor);
        // Starts at the world's second level, so the change from one world to the next is not
        // judged as a spike.
        for (int l = first + 1; l <= last; ++l) {
            const double before = levelDifficulty(all, l - 1), now = levelDifficulty(all, l);
            // The small margin absorbs rounding: in doubles 0.4 - 0.3 comes out slightly above 0.1
            // and would otherwise break a limit of 0.10. Both levels need a figure, so a rise next
            // to a level of bonus stages only is not judged.
            if (before >= 0.0 && now >= 0.0 && now - before > allowed + 1e-9)
                out.push_back({"no spike", "level " + std::to_string(l),
                               fmt("naive fail rate rises %.0f points, the world's step allows %.0f",
                                   (now - before) * 100, allowed * 100)});
        }
    }

    // Cheese: a fixed move that wins, late in the game.
    int late = 0, cheesy = 0;
    std::string names;
    for (const PlayerMeasures& m : all)
        if (m.level >= limits.cheeseFrom && !m.bonus) {
            ++late;
            if (m.cheeseWins()) {
                ++cheesy;
                names += (names.empty() ? "" : ", ") + fs::path(m.templ).filename().string();
            }
        }
    if (late > 0 && static_cast<double>(cheesy) / late > limits.cheeseShare + 1e-9)
        out.push_back({"cheese", "levels " + std::to_string(limits.cheeseFrom) + "-",
                       fmt("%.0f of %.0f stages won by a fixed move", cheesy, late) + " (" + names +
                           "), limit " + fmt("%.0f %%", limits.cheeseShare * 100)});
    return out;
}

} // namespace sb::bot

namespace sb::bot {

StagePicture stagePicture(const fs::path& content, const std::string& templ) {
    StagePicture out;
    out.templ = templ;
    std::ifstream in(content / "templates" / (templ + ".json"));
    const json j = json::parse(in, nullptr, false);
    // The order of the tests matters: the const lookup of a key that does not exist is undefined,
    // so each key is checked first. An unreadable or malformed file returns a picture without
    // pieces, which never matches another stage.
    if (!j.is_object() || !j.contains("children") || !j["children"].is_array()) return out;
    for (const json& c : j["children"]) {
        if (!c.is_object()) continue;
        // The kind is the template if there is one, else the tag, else this fallback. Only pieces
        // of equal kind can match later.
        std::string kind = "object";
        if (c.contains("template") && c["template"].is_string()) {
            kind = c["template"].get<std::string>();
        } else if (c.contains("tag") && c["tag"].is_string()) {
            kind = c["tag"].get<std::string>();
        }
        // A piece without a usable position stays at the origin but is still counted, so the
        // number of pieces matches the number of child objects.
        float x = 0.f, y = 0.f;
        if (c.contains("transform") && c["transform"].is_object() && c["transform"].contains("position")) {
            const json& p = c["transform"]["position"];
            if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) {
                x = p[0].get<float>();
                y = p[1].get<float>();
            }
        }
        out.pieces.push_back({kind, {x, y}});
    }
    // Sorted by kind, then x, then y, so that the order of the children in the file does not
    // affect the comparison.
    std::sort(out.pieces.begin(), out.pieces.end());
    return out;
}

std::vector<StagePicture> usedStagePictures(const fs::path& content) {
    std::vector<StagePicture> used;
    std::vector<std::string> seen;
    for (int level = 1;; ++level) {
        std::ifstream record(content / "resources" / "Config" / ("Level" + std::to_string(level) + ".json"));
        // The first record that cannot be opened ends the search, while one that opens but does
        // not parse is only skipped.
        if (!record) break;
        const json j = json::parse(record, nullptr, false);
        if (!j.is_object() || !j.contains("Stages") || !j["Stages"].is_array()) continue;
        for (const json& s : j["Stages"]) {
            if (!s.is_object() || !s.contains("Stage") || !s["Stage"].is_string()) continue;
            const std::string templ = s["Stage"].get<std::string>();
            // The list is searched instead of a set so that templates keep the order of first use;
            // a template used by several levels is read once.
            if (templ == "stages/plain" || std::find(seen.begin(), seen.end(), templ) != seen.end()) continue;
            seen.push_back(templ);
            used.push_back(stagePicture(content, templ));
        }
    }
    return used;
}

std::vector<CurveBreach> nearDuplicates(const std::vector<StagePicture>& used, float within) {
    std::vector<CurveBreach> out;
    // Pairs each piece of `a` with the nearest free piece of the same kind in `b`, and fails as
    // soon as one finds none. `worst` is meaningful only when the result is true.
    auto same = [within](const StagePicture& a, const StagePicture& b, float& worst) {
        // Pictures without pieces are turned away here, or all unreadable stages would count as
        // copies of one another.
        if (a.pieces.size() != b.pieces.size() || a.pieces.empty()) return false;
        std::vector<bool> taken(b.pieces.size(), false);
        worst = 0.f;
        for (const auto& [kind, pa] : a.pieces) {
            int match = -1;
            // Starting at the limit makes it both the cutoff and the first value to beat; with <=
            // below, a piece exactly `within` units away still matches.
            float nearest = within;
            for (std::size_t i = 0; i < b.pieces.size(); ++i) {
                if (taken[i] || b.pieces[i].first != kind) continue;
                const float d =
                    std::hypot(pa.first - b.pieces[i].second.first, pa.second - b.pieces[i].second.second);
                if (d <= nearest) {
                    nearest = d;
                    match = static_cast<int>(i);
                }
            }
            if (match < 0) return false;
            // A piece can be matched only once, so two pieces of `a` cannot share one of `b`. As
            // both lists are equally long, matching all of `a` also uses up all of `b`.
            taken[static_cast<std::size_t>(match)] = true;
            // Keeps the largest distance for the report: pieces 0.10 and 0.30 units apart give
            // 0.30.
            worst = std::max(worst, nearest);
        }
        return true;
    };
    // The second index starts after the first, so each pair is compared once and no stage with
    // itself: 100 stages make 4950 pairs.
    for (std::size_t i = 0; i < used.size(); ++i)
        for (std::size_t k = i + 1; k < used.size(); ++k) {
            float worst = 0.f;
            if (!same(used[i], used[k], worst)) continue;
            char b[160];
            std::snprintf(b, sizeof b, "the same %zu pieces, each within %.2f units (limit %.2f)",
                          used[i].pieces.size(), static_cast<double>(worst), static_cast<double>(within));
            out.push_back({"near duplicate",
                           "templates/" + used[i].templ + ".json and templates/" + used[k].templ + ".json",
                           b});
        }
    return out;
}

} // namespace sb::bot
