#include "Bot.h"
#include "Curve.h"
#include "Report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace sb::bot;
namespace fs = std::filesystem;

namespace {

const char* const kRemake = "remake it: build/release/tools/bot/bot --report docs/difficulty.json";

std::optional<Report> readReport(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseReport(text, error);
}

const Report& shipped() {
    // If the report cannot be read, the failure is recorded in whichever test asks first and an
    // empty Report is kept, so later callers still get a valid reference.
    static const Report report = [] {
        std::string error;
        auto r = readReport(fs::path(SANDBAG_DOCS_DIR) / "difficulty.json", error);
        if (!r) ADD_FAILURE() << "docs/difficulty.json: " << error;
        return r.value_or(Report{});
    }();
    return report;
}

TEST(ShippedCurve, ReportIsOfTheContentAsItIsAndHoldsEveryRule) {
    const Report& report = shipped();
    EXPECT_EQ(report.contentDigest, contentDigest(SANDBAG_CONTENT_DIR))
        << "the content changed since docs/difficulty.json was made; " << kRemake;
    std::size_t slots = 0;
    for (int level = 1; !stagesOfLevel(SANDBAG_CONTENT_DIR, level).empty(); ++level)
        slots += stagesOfLevel(SANDBAG_CONTENT_DIR, level).size();
    EXPECT_EQ(report.stages.size(), slots) << "the report must cover every stage slot; " << kRemake;
    // The rules about each stage hold; the plan share's curve rules (falling per group of five
    // levels, cuts that win many stages) were made for the thirty levels of one world and are the
    // simulated player's curve now (docs/player.md, tests/curve/player_curve_test.cpp).
    const std::set<std::string> stageRules = {
        "every stage won by some plan", "every stage lost by careless play",
        "every candy of a bonus stage knocked", "no template in more than two stage slots"};
    std::size_t checked = 0;
    for (const RuleResult& r : checkCurve(report.stages)) {
        if (!stageRules.count(r.rule)) continue;
        ++checked;
        EXPECT_TRUE(r.pass) << r.rule << ": " << r.detail;
    }
    EXPECT_EQ(checked, stageRules.size());
}

// The stored figures are what the bot finds: the first stage of every world's first level and of
// two levels within the first worlds, searched again here and compared slot by slot.
TEST(ShippedCurve, FreshSearchOfSampleStagesGivesTheStoredFigures) {
    const fs::path dir = fs::temp_directory_path() / ("sandbag_curve_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Two levels inside the first worlds, and the first level of every world (where each world's
    // new element comes in).
    std::vector<int> levels = {13, 27};
    for (int level = 1; !stagesOfLevel(SANDBAG_CONTENT_DIR, level).empty(); level += 20)
        levels.push_back(level);
    // The bot stops a stage's search after a budget of seconds on the clock; the stored figures
    // come from searches that never reach it, so the budget is lifted here: a slow or loaded
    // machine must try the same plans, not fewer.
    for (int level : levels) {
        const fs::path file = dir / ("level" + std::to_string(level) + ".json");
        const std::string command = std::string(SANDBAG_BOT_EXE) + " --level " + std::to_string(level) +
                                    " --stage 1 --jobs 1 --budget 1000000 --report " + file.string() + " > " +
                                    (dir / "log.txt").string() + " 2>&1";
        std::system(command.c_str()); // non-zero when a stage is not won: the figures tell
        std::string error;
        const auto fresh = readReport(file, error);
        ASSERT_TRUE(fresh) << "level " << level << ": " << error;
        ASSERT_EQ(fresh->stages.size(), 1u);
        const StageRecord& now = fresh->stages.front();
        const StageRecord* stored = nullptr;
        for (const StageRecord& s : shipped().stages)
            if (s.level == level && s.stage == 0) stored = &s;
        ASSERT_NE(stored, nullptr) << "level " << level << " is not in docs/difficulty.json";
        EXPECT_EQ(now.templ, stored->templ) << "level " << level;
        EXPECT_EQ(now.won, stored->won) << "level " << level;
        EXPECT_EQ(now.carelessLoses, stored->carelessLoses) << "level " << level;
        EXPECT_EQ(now.winners, stored->winners) << "level " << level << "; " << kRemake;
        EXPECT_EQ(now.tried, stored->tried) << "level " << level;
        EXPECT_EQ(now.winningCuts, stored->winningCuts) << "level " << level;
    }
    fs::remove_all(dir);
}

} // namespace
