#include "Curve.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace sb::bot;

namespace {

// Thirty levels of one stage each whose share falls from 40 % to 2 %, each won by a cut of its
// own and lost by careless play, and a bonus stage closing every fifth level.
std::vector<StageRecord> curve() {
    std::vector<StageRecord> out;
    for (int level = 1; level <= 30; ++level) {
        StageRecord s;
        s.level = level;
        s.templ = "stages/level" + std::to_string(level) + "_a";
        s.searched = s.won = s.carelessLoses = true;
        s.tried = 100;
        s.winners = 40 - (level - 1) * 38 / 29;
        s.winningCuts = {"cut " + std::to_string(level)};
        out.push_back(s);
        if (level % 5 == 0) {
            StageRecord bonus = s;
            bonus.stage = 1;
            bonus.bonus = true;
            bonus.carelessLoses = false; // a bonus stage asks for no fill
            bonus.winners = 90;          // and is not part of the averages
            bonus.winningCuts = {"cut 1", "cut 2", "cut 3"};
            bonus.candies = bonus.candiesLeft + 4;
            out.push_back(bonus);
        }
    }
    return out;
}

std::map<std::string, bool> verdicts(const std::vector<StageRecord>& stages) {
    std::map<std::string, bool> out;
    for (const RuleResult& r : checkCurve(stages))
        out[r.rule] = r.pass;
    return out;
}

StageRecord& at(std::vector<StageRecord>& stages, int level, bool bonus = false) {
    for (StageRecord& s : stages)
        if (s.level == level && s.bonus == bonus) return s;
    throw std::runtime_error("no such stage");
}

TEST(Curve, EachRuleFailsOnTheFaultItIsAbout) {
    const auto good = verdicts(curve());
    ASSERT_EQ(good.size(), 9u);
    for (const auto& [rule, pass] : good)
        EXPECT_TRUE(pass) << rule;

    struct Case {
        const char* rule; // the one rule that must fail
        std::function<void(std::vector<StageRecord>&)> spoil;
    };
    const Case cases[] = {
        {"levels 1-5 average at least 20 %",
         [](auto& s) {
             for (StageRecord& r : s)
                 r.winners /= 3; // still falling, from 12 %
         }},
        {"levels 26-30 average at most 6 %", [](auto& s) { at(s, 30).winners = 30; }},
        {"each group of five levels lower than the one before",
         [](auto& s) {
             for (int l = 16; l <= 20; ++l)
                 at(s, l).winners = 26; // above levels 11-15, below levels 1-5
         }},
        {"no single cut wins more than 3 stages in a row",
         [](auto& s) {
             // Four in a row; a bonus stage between two of them does not break the run.
             for (int l = 3; l <= 6; ++l)
                 at(s, l).winningCuts = {"low right stab", "low right stab"};
         }},
        {"no single cut wins more than a third of the stages",
         [](auto& s) {
             for (int l = 1; l <= 22; l += 2) // 11 of 30, never two in a row
                 at(s, l).winningCuts.push_back("low right stab");
         }},
        {"no template in more than two stage slots",
         [](auto& s) { at(s, 9).templ = at(s, 20).templ = at(s, 4).templ; }},
        {"every stage won by some plan", [](auto& s) { at(s, 12).won = false; }},
        {"every stage won by some plan", [](auto& s) { at(s, 12).searched = false; }},
        {"every stage lost by careless play", [](auto& s) { at(s, 7).carelessLoses = false; }},
        {"every candy of a bonus stage knocked", [](auto& s) { at(s, 10, true).candiesLeft = 1; }},
        {"every candy of a bonus stage knocked", [](auto& s) { at(s, 10, true).candies = 0; }},
    };
    for (const Case& c : cases) {
        auto stages = curve();
        c.spoil(stages);
        for (const auto& [rule, pass] : verdicts(stages))
            EXPECT_EQ(pass, rule != c.rule) << "spoiled for '" << c.rule << "', rule '" << rule << "'";
    }
}

TEST(Curve, FiguresCountSlotsPerTemplateAndStagesPerCut) {
    auto stages = curve();
    at(stages, 2).templ = at(stages, 3).templ = at(stages, 1).templ;
    at(stages, 1).winningCuts = at(stages, 2).winningCuts = {"low right stab"};
    const std::string reuse = templateReuseText(stages);
    EXPECT_NE(reuse.find("36 stage slots use 28 templates"), std::string::npos) << reuse;
    EXPECT_NE(reuse.find("most used (3 slots each): level1_a"), std::string::npos) << reuse;
    const std::string wins = planWinsText(stages);
    EXPECT_EQ(wins.rfind("  low right stab wins 2 stages: 1.1, 2.1\n", 0), 0u) << wins;
}

} // namespace
