#pragma once

// The difficulty curve the bot measures: per stage slot, how many of the cut plans tried win;
// the rules the shipped levels are held to; the figures of a report; and the report as a picture.

#include <filesystem>
#include <string>
#include <vector>

namespace sb::bot {

struct StageRecord {
    int level = 0;
    int stage = 0;     // 0-based
    std::string templ; // "stages/level8_a"
    bool bonus = false;
    bool searched = false; // false for a placeholder slot
    bool won = false;      // some plan wins, and its written script wins again
    bool carelessLoses = false;
    int winners = 0;                      // plans that win
    int tried = 0;                        // plans tried
    int candies = 0, candiesLeft = 0;     // of the kept plan's run
    std::vector<std::string> winningCuts; // distinct cuts (the plan without its prep) that win
    std::vector<std::string> mechanics;   // from mechanicsOf()

    double share() const { return tried > 0 ? static_cast<double>(winners) / tried : 0.0; }
};

// The mechanics a stage template holds, in the order of kMechanics.
std::vector<std::string> mechanicsOf(const std::filesystem::path& content, const std::string& stagePath);
extern const std::vector<std::string> kMechanics;

struct RuleResult {
    std::string rule;
    bool pass = false;
    std::string detail;
};

// The curve's rules. Shares are averaged over the non-bonus stages of a group of levels; the
// "one plan" and "careless" rules count non-bonus stages (a bonus stage asks for no fill).
std::vector<RuleResult> checkCurve(const std::vector<StageRecord>& stages);

// "95 stage slots use 45 templates; ..." and "one cut wins N stages: ..." lines.
std::string templateReuseText(const std::vector<StageRecord>& stages);
std::string planWinsText(const std::vector<StageRecord>& stages);

// A bar per stage slot (share of winning plans), levels side by side, bonus stages in their own
// colour, a row per mechanic under the bars marking the stages that hold it, group averages and
// the targets drawn across. False with a reason.
bool writeCurvePng(const std::vector<StageRecord>& stages, const std::filesystem::path& file,
                   std::string& error);

} // namespace sb::bot
