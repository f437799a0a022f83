/*
 * Finds the mechanics in a stage template, judges a list of stage records against fixed rules, and
 * turns the same list into report text and a PNG chart. mechanicsOf() returns names from
 * kMechanics, and the chart looks for those names in each record to mark its rows, so the spelling
 * must match. groupShare() feeds both the rules and the chart's average lines, and stagesPerCut()
 * both the rules and the plan text, so their figures agree. The records are only read, and nothing
 * is kept between calls.
 */
#include "Curve.h"

#include "Canvas.h"

#include "platform/render/TextCache.h"
#include "play/Props.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace sb::bot {

namespace fs = std::filesystem;

namespace {

// The stage's own shape: more than one bucket, the bucket or the bag on waypoints. The props'
// mechanics follow in the order of their table.
const char* const kShapeMechanics[] = {"two buckets", "moving bucket", "moving bag"};

// Prop kinds may share a mechanic or have none. Each name is added once, so it has a single index.
std::vector<std::string> mechanicNames() {
    std::vector<std::string> out(std::begin(kShapeMechanics), std::end(kShapeMechanics));
    for (const PropKind& kind : kProps)
        if (!kind.mechanic.empty() && std::find(out.begin(), out.end(), kind.mechanic) == out.end())
            out.emplace_back(kind.mechanic);
    return out;
}

} // namespace

// A name's position here is also its flag in mechanicsOf() and its row in the chart.
const std::vector<std::string> kMechanics = mechanicNames();

std::vector<std::string> mechanicsOf(const fs::path& content, const std::string& stagePath) {
    // If the file cannot be opened, the text stays empty, every count is 0 and the result is an
    // empty list.
    std::ifstream in(content / "templates" / (stagePath + ".json"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Occurrences of `"type": "NAME"` (any blanks around the colon) and of a template path. Plain
    // scanning: GCC 12 warns inside <regex> in the sanitizer build.
    auto blanks = [&](std::size_t at) {
        // The cast is needed because std::isspace is undefined for negative char values.
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return at;
    };
    auto type = [&](const char* name) {
        const std::string key = "\"type\"", value = std::string("\"") + name + "\"";
        int n = 0;
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            std::size_t i = blanks(at + key.size());
            // A "type" that is itself a value has no colon after it and is passed over.
            if (i >= text.size() || text[i] != ':') continue;
            i = blanks(i + 1);
            // Here i is at most text.size(), a position compare() still accepts. The closing quote
            // in the value keeps a longer name with the same beginning from matching.
            if (text.compare(i, value.size(), value) == 0) ++n;
        }
        return n;
    };
    // The quotes around the path make this a match of the whole string, so a longer path that
    // merely contains it is not counted.
    auto instances = [&](std::string_view templ) {
        const std::string needle = "\"" + std::string(templ) + "\"";
        int n = 0;
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    // These three flags must stay in the order of kShapeMechanics. One bucket is the normal case,
    // so its mechanic needs two controllers, while a single movement component is enough for the
    // others.
    std::vector<bool> has = {type("BucketController") >= 2, type("BucketMovement") > 0,
                             type("SandbagMovement") > 0};
    has.resize(kMechanics.size(), false);
    for (const PropKind& kind : kProps) {
        if (kind.mechanic.empty()) continue;
        // The search cannot miss: mechanicNames() put every non-empty mechanic of kProps into the
        // list.
        const auto at = std::find(kMechanics.begin(), kMechanics.end(), kind.mechanic) - kMechanics.begin();
        // Either sign is enough, an instance of the prop's template or its component written in
        // the stage itself.
        const bool shown = (!kind.templ.empty() && instances(kind.templ) > 0) ||
                           (!kind.component.empty() && type(std::string(kind.component).c_str()) > 0);
        if (shown) has[static_cast<std::size_t>(at)] = true;
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < has.size(); ++i)
        if (has[i]) out.push_back(kMechanics[i]);
    return out;
}

namespace {

std::string percent(double share) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f %%", share * 100.0);
    return b;
}

// Mean share of the non-bonus, searched stages of levels [first, last]; -1 when there are none.
double groupShare(const std::vector<StageRecord>& stages, int first, int last) {
    double sum = 0.0;
    int n = 0;
    for (const StageRecord& s : stages)
        if (s.searched && !s.bonus && s.level >= first && s.level <= last) {
            // Each stage weighs the same, however many plans it tried: 1 of 10 and 30 of 100
            // average to 0.2, not to 31 of 110.
            sum += s.share();
            ++n;
        }
    return n > 0 ? sum / n : -1.0;
}

// Maps each cut to the non-bonus stages it wins, in the order of the records. The set makes a cut
// listed twice in one record count once.
std::map<std::string, std::vector<std::string>> stagesPerCut(const std::vector<StageRecord>& stages) {
    std::map<std::string, std::vector<std::string>> out;
    for (const StageRecord& s : stages) {
        if (s.bonus) continue;
        for (const std::string& cut : std::set<std::string>(s.winningCuts.begin(), s.winningCuts.end()))
            out[cut].push_back(std::to_string(s.level) + "." + std::to_string(s.stage + 1));
    }
    return out;
}

std::string slotName(const StageRecord& s) {
    return std::to_string(s.level) + "." + std::to_string(s.stage + 1);
}

// The number at the end is the total, not the remainder: ten names print the first eight and then
// "... (10)".
std::string listed(const std::vector<std::string>& names, std::size_t most = 8) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < most; ++i)
        out += (i ? ", " : "") + names[i];
    if (names.size() > most) out += ", ... (" + std::to_string(names.size()) + ")";
    return out;
}

} // namespace

std::vector<RuleResult> checkCurve(const std::vector<StageRecord>& stages) {
    std::vector<RuleResult> out;
    const double first = groupShare(stages, 1, 5), last = groupShare(stages, 26, 30);
    out.push_back({"levels 1-5 average at least 20 %", first >= 0.20, percent(std::max(0.0, first))});
    // An empty group comes back as -1, which would pass the upper limit, so the lower bound makes
    // it fail.
    out.push_back(
        {"levels 26-30 average at most 6 %", last >= 0.0 && last <= 0.06, percent(std::max(0.0, last))});

    std::string groups;
    bool falling = true;
    double before = -1.0;
    for (int g = 1; g <= 26; g += 5) {
        const double share = groupShare(stages, g, g + 4);
        // A group without a usable stage is left out, and the next one is compared with the last
        // group that had a share.
        if (share < 0.0) continue;
        groups += (groups.empty() ? "" : ", ") + std::to_string(g) + "-" + std::to_string(g + 4) + ": " +
                  percent(share);
        // Equal shares also break the rule: 12 % after 12 % is not lower.
        if (before >= 0.0 && !(share < before)) falling = false;
        before = share;
    }
    out.push_back({"each group of five levels lower than the one before", falling, groups});

    // A cut that wins many stages makes the game one move long; one that wins the stages in a row
    // makes a level of it. Counted over the non-bonus stages in the order they are played.
    std::vector<const StageRecord*> played;
    // Leaving bonus stages out means one lying between two normal stages does not interrupt a run.
    for (const StageRecord& s : stages)
        if (!s.bonus) played.push_back(&s);
    std::map<std::string, std::pair<int, int>> runs; // cut: current run, longest run
    std::size_t most = 0;
    std::string mostCut, longestCut;
    int longest = 0;
    for (const StageRecord* s : played) {
        const std::set<std::string> cuts(s->winningCuts.begin(), s->winningCuts.end());
        // Cuts that do not win this stage lose their current run but keep their longest. A cut
        // winning the 1st, 2nd and 4th stages ends with a current run of 1 and a longest of 2.
        for (auto& [cut, run] : runs)
            if (!cuts.count(cut)) run.first = 0;
        for (const std::string& cut : cuts) {
            auto& run = runs[cut];
            run.second = std::max(run.second, ++run.first);
            // The strict comparison names the cut that reached the longest run first.
            if (run.second > longest) {
                longest = run.second;
                longestCut = cut;
            }
        }
    }
    for (const auto& [cut, slots] : stagesPerCut(stages))
        if (slots.size() > most) {
            most = slots.size();
            mostCut = cut;
        }
    out.push_back({"no single cut wins more than 3 stages in a row", longest <= 3,
                   longestCut.empty() ? "no cut wins" : longestCut + " wins " + std::to_string(longest)});
    // Multiplying instead of dividing avoids rounding: of 95 stages, 31 wins pass (93 <= 95) and
    // 32 fail (96).
    out.push_back({"no single cut wins more than a third of the stages", most * 3 <= played.size(),
                   mostCut.empty()
                       ? "no cut wins"
                       : mostCut + " wins " + std::to_string(most) + " of " + std::to_string(played.size())});

    std::map<std::string, int> uses;
    // Unlike the cut rules, this counts every slot, bonus stages and placeholders included. The
    // full path is the key, and only the printed name is shortened.
    for (const StageRecord& s : stages)
        ++uses[s.templ];
    std::vector<std::string> overused;
    for (const auto& [templ, n] : uses)
        if (n > 2) overused.push_back(fs::path(templ).filename().string() + " x" + std::to_string(n));
    out.push_back({"no template in more than two stage slots", overused.empty(),
                   overused.empty() ? std::to_string(uses.size()) + " templates"
                                    : "used more often: " + listed(overused)});

    std::vector<std::string> notWon, carelessWins, candiesLeft;
    for (const StageRecord& s : stages) {
        // A placeholder has no results to judge, so it counts as not won and skips the other
        // checks.
        if (!s.searched) {
            notWon.push_back(slotName(s) + " (placeholder)");
            continue;
        }
        if (!s.won) notWon.push_back(slotName(s));
        if (!s.bonus && !s.carelessLoses) carelessWins.push_back(slotName(s));
        // A multiplier bonus plays for its buckets, not for candies or coins.
        const bool buckets =
            std::find(s.mechanics.begin(), s.mechanics.end(), "multiplier buckets") != s.mechanics.end();
        // A bonus stage without candies is listed as "0/0" unless it has multiplier buckets.
        // Otherwise the text gives knocked candies out of all: 12 with 3 left reads "9/12".
        if (s.bonus && ((s.candies == 0 && !buckets) || s.candiesLeft > 0))
            candiesLeft.push_back(slotName(s) + " " + std::to_string(s.candies - s.candiesLeft) + "/" +
                                  std::to_string(s.candies));
    }
    out.push_back({"every stage won by some plan", notWon.empty(),
                   notWon.empty() ? "all won" : "not won: " + listed(notWon)});
    out.push_back({"every stage lost by careless play", carelessWins.empty(),
                   carelessWins.empty() ? "all lost" : "careless play wins: " + listed(carelessWins)});
    out.push_back({"every candy of a bonus stage knocked", candiesLeft.empty(),
                   candiesLeft.empty() ? "all knocked" : "candies standing: " + listed(candiesLeft)});
    return out;
}

std::string templateReuseText(const std::vector<StageRecord>& stages) {
    std::map<std::string, int> uses;
    for (const StageRecord& s : stages)
        ++uses[s.templ];
    // Turns the counts round: three templates used once and two used twice print as "1: 3 2: 2".
    std::map<int, std::vector<std::string>> byCount;
    for (const auto& [templ, n] : uses)
        byCount[n].push_back(fs::path(templ).filename().string());
    std::string out = std::to_string(stages.size()) + " stage slots use " + std::to_string(uses.size()) +
                      " templates; slots per template (slots: templates)";
    for (const auto& [n, names] : byCount)
        out += " " + std::to_string(n) + ": " + std::to_string(names.size());
    // The map is sorted by count, so its last entry holds the most used templates.
    const auto& [topCount, topNames] = *byCount.rbegin();
    out += "; most used (" + std::to_string(topCount) + " slots each): " + listed(topNames);
    return out;
}

std::string planWinsText(const std::vector<StageRecord>& stages) {
    std::vector<std::pair<std::string, std::vector<std::string>>> cuts;
    for (auto& entry : stagesPerCut(stages))
        cuts.push_back(entry);
    // The cuts arrive in alphabetical order, and the stable sort keeps that order among cuts with
    // equally many wins.
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    std::string out;
    for (std::size_t i = 0; i < cuts.size() && i < 5; ++i)
        out += "  " + cuts[i].first + " wins " + std::to_string(cuts[i].second.size()) +
               " stages: " + listed(cuts[i].second, 12) + "\n";
    return out;
}

namespace {

constexpr Rgb kInk{40, 40, 48}, kGrid{225, 225, 232}, kBar{52, 110, 190}, kBonus{230, 160, 30},
    kAverage{200, 40, 40}, kTarget{30, 150, 70}, kLost{200, 40, 40}, kPlaceholder{170, 170, 170},
    kMark{70, 70, 80};

} // namespace

bool writeCurvePng(const std::vector<StageRecord>& stages, const fs::path& file, std::string& error) {
    const TextCache fonts(SANDBAG_FONT_DIR);
    if (!fonts.ok()) {
        error = fonts.error();
        return false;
    }
    // Sorts the levels by number while keeping the record order within each. The pointers refer
    // into `stages`.
    std::map<int, std::vector<const StageRecord*>> levels;
    for (const StageRecord& s : stages)
        levels[s.level].push_back(&s);

    constexpr int kLeft = 130, kTop = 60, kChart = 300, kBarW = 9, kBarGap = 2, kLevelGap = 8, kRow = 11;
    constexpr double kMaxShare = 0.6; // the chart's top; a higher share is drawn to the top
    int width = kLeft + 20;
    // This sum must match how x advances in the drawing loop below, or bars would run off the
    // canvas. A level of three stages takes 3 * 11 + 8 = 41 px.
    for (const auto& [level, list] : levels)
        width += static_cast<int>(list.size()) * (kBarW + kBarGap) + kLevelGap;
    const int matrixTop = kTop + kChart + 28;
    const int height = matrixTop + static_cast<int>(kMechanics.size()) * kRow + 50;
    Canvas c(width, height);
    auto yOf = [&](double share) {
        // y grows downwards, so a larger share gives a smaller y: 0 lies at 360, 0.3 at 210, and
        // 0.6 or more at 60.
        return kTop + kChart - static_cast<int>(std::min(share, kMaxShare) / kMaxShare * kChart + 0.5);
    };

    c.text(fonts, "Share of cut plans that win, per stage (bot search)", kLeft, 12, 18, kInk, false, true);
    c.text(fonts,
           "bars: stages in play order, blue normal, orange bonus, red x not won, grey placeholder;  "
           "red lines: average per five levels (bonus aside);  green: targets",
           kLeft, 36, 11, kInk);
    // The grid is drawn before the bars so that they cover it.
    for (int p = 0; p <= 60; p += 10) {
        const int y = yOf(p / 100.0);
        c.rect(kLeft, y, width - kLeft - 20, 1, kGrid);
        c.text(fonts, std::to_string(p) + " %", kLeft - 6, y - 7, 11, kInk, true);
    }
    for (std::size_t m = 0; m < kMechanics.size(); ++m)
        c.text(fonts, kMechanics[m], kLeft - 6, matrixTop + static_cast<int>(m) * kRow - 1, 10, kInk, true);

    std::map<int, std::pair<int, int>> levelSpan; // level: first and last x
    int x = kLeft;
    for (const auto& [level, list] : levels) {
        const int begin = x;
        for (const StageRecord* s : list) {
            if (!s->searched) {
                // A grey stub 4 px high keeps the slot visible, since a bar for no share would
                // have no height.
                c.rect(x, yOf(0.0) - 4, kBarW, 4, kPlaceholder);
            } else {
                const int top = yOf(s->share());
                c.rect(x, top, kBarW, yOf(0.0) - top, s->bonus ? kBonus : kBar);
                // The x stands at the foot of the bar, so it shows even when the share is 0.
                if (!s->won) c.text(fonts, "x", x + 1, yOf(0.0) - 14, 12, kLost, false, true);
            }
            for (std::size_t m = 0; m < kMechanics.size(); ++m)
                if (std::find(s->mechanics.begin(), s->mechanics.end(), kMechanics[m]) != s->mechanics.end())
                    c.rect(x + 1, matrixTop + static_cast<int>(m) * kRow + 1, kBarW - 2, kRow - 3, kMark);
            x += kBarW + kBarGap;
        }
        // The stored end is the right edge of the last bar, without the gap after it, so average
        // lines stop where the bars do.
        levelSpan[level] = {begin, x - kBarGap};
        c.text(fonts, std::to_string(level), (begin + x - kBarGap) / 2, yOf(0.0) + 6, 11, kInk);
        x += kLevelGap;
    }
    // Painted after the grid, this turns the 0 % line into the dark axis.
    c.rect(kLeft, yOf(0.0), width - kLeft - 20, 1, kInk);
    c.text(fonts, "level", kLeft - 6, yOf(0.0) + 6, 11, kInk, true);
    for (std::size_t m = 0; m < kMechanics.size(); ++m)
        c.rect(kLeft, matrixTop + static_cast<int>(m) * kRow + kRow - 1, width - kLeft - 20, 1, kGrid);

    // Averages of each group of five levels, and the targets of the first and the last group.
    for (int g = 1; g <= 26; g += 5) {
        // A group is drawn only if its first and last levels both exist, as they give the line its
        // two ends.
        if (!levelSpan.count(g) || !levelSpan.count(g + 4)) continue;
        const int x0 = levelSpan[g].first, x1 = levelSpan[g + 4].second;
        if (const double share = groupShare(stages, g, g + 4); share >= 0.0) {
            c.rect(x0, yOf(share) - 1, x1 - x0, 2, kAverage);
            c.text(fonts, percent(share), x0, yOf(share) - 16, 11, kAverage);
        }
        if (g == 1 || g == 26) {
            const int y = yOf(g == 1 ? 0.20 : 0.06);
            // Dashes of 4 px every 8 px set the target apart from the solid average line.
            for (int dx = x0; dx < x1; dx += 8)
                c.rect(dx, y, 4, 2, kTarget);
        }
    }
    c.text(fonts, "mechanics of each stage (template contents)", kLeft, height - 30, 11, kInk);
    return c.write(file, error);
}

} // namespace sb::bot
