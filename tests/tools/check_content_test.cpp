#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CheckerRun {
    // Stays -1 if the program couldn't be started or didn't exit normally, so it can't be mistaken
    // for one of the expected statuses.
    int status = -1;
    std::vector<std::string> lines;
    std::string output;
};

// The arguments go through the shell as they are, so a path with spaces must arrive quoted, as
// dirArg() does. Standard error is merged into the output, so a test finds a message whichever
// stream it was written to.
CheckerRun runChecker(const std::string& args) {
    CheckerRun r;
    const std::string cmd = std::string("'") + SANDBAG_CHECK_CONTENT_EXE + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p))
        r.output.append(buf.data(), n);
    // pclose waits for the program to end, and its raw value has to be unpacked: only a normal
    // exit carries a status.
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        r.lines.push_back(line);
    return r;
}

// The broken fixture plus levels 2 to 29 and 31 that are fine but for bonus stages without what
// their kind plays for in levels 5 to 7, so each broken file shows up alone (level 30 is left out
// on purpose: a gap among the records).
class CheckContentBroken : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("check-content-" + std::to_string(std::random_device{}()));
        fs::copy(fs::path(SANDBAG_TEST_DATA_DIR) / "fixtures" / "broken", dir_, fs::copy_options::recursive);
        for (int n = 2; n <= 31; ++n) {
            if (n == 30) continue;
            std::ofstream(dir_ / "resources" / "Config" / ("Level" + std::to_string(n) + ".json"))
                << R"({"type": "LevelConfig", "Stages": [{"Stage": "stages/plain", "MaxStabCount": 3}]})";
        }
        // A bonus stage without a single candy.
        std::ofstream(dir_ / "resources" / "Config" / "Level5.json")
            << R"({"type": "LevelConfig", "Stages": [{"Stage": "stages/plain", "MaxStabCount": 3},
                                                    {"Stage": "stages/plain", "IsBonus": true}]})";
        // A hint that points at nothing.
        std::ofstream(dir_ / "resources" / "Config" / "Level8.json")
            << R"({"type": "LevelConfig", "Stages": [{"Stage": "stages/plain", "MaxStabCount": 3,
                  "Hint": {"Element": "fan", "Text": "FANS BLOW", "Target": "Fan"}}]})";
        // A coins bonus without coins, a multiplier bonus with one bucket and no multiplier.
        for (const auto& [n, kind] : {std::pair{6, "Coins"}, std::pair{7, "Multiplier"}})
            std::ofstream(dir_ / "resources" / "Config" / ("Level" + std::to_string(n) + ".json"))
                << R"({"type": "LevelConfig", "Stages": [{"Stage": "stages/plain", "IsBonus": true, "BonusKind": ")"
                << kind << R"("}]})";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dirArg() const { return "--content-dir '" + dir_.string() + "'"; }

    fs::path dir_;
};

} // namespace

TEST(CheckContent, ShippedContentIsClean) {
    // No --content-dir: the default is the repository's content folder.
    const CheckerRun r = runChecker("");
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(r.lines.empty());
    // Only the end of the summary is compared, so adding content files doesn't break the test.
    EXPECT_NE(r.lines.back().find(" files checked, 0 problems"), std::string::npos) << r.output;
}

TEST_F(CheckContentBroken, ReportsEachProblemOnceWithFileAndPointer) {
    // Line starts: the reason's tail may carry library text (the JSON parser's message).
    const std::vector<std::string> expected = {
        "notes/stray.json#/: not in scenes/, templates/ or resources/",
        "resources/Broken.json#/Stages/0: not valid JSON",
        "resources/Config/Level1.json#/Stages: a level has 1 to 4 stages, found 0",
        "resources/Config/Level30.json#/: missing",
        "resources/Config/Level5.json#/Stages/1/IsBonus: a bonus stage needs candies: 'stages/plain' has no "
        "object tagged \"seker\"",
        "resources/Config/Level6.json#/Stages/0/IsBonus: a \"Coins\" bonus stage needs coins: 'stages/plain' "
        "has no "
        "props/Coin",
        "resources/Config/Level7.json#/Stages/0/IsBonus: a \"Multiplier\" bonus stage needs two buckets or "
        "more, "
        "each with a BonusMultiplier, one of them over x1: 'stages/plain' has 0 buckets, 0 with a multiplier",
        "resources/Config/Level8.json#/Stages/0/Hint: the hint's Target 'Fan' is no object of 'stages/plain'",
        "resources/Odd.json#/type: 'NoSuchRecord' is not a registered record type",
        "scenes/Menu.json#/objects/0/components/0/onClick/0: UI binding 'Button.NoSuchOp': Button has no "
        "bindable operation 'NoSuchOp'",
        "templates/Dangling.json#/components/0/targetGraphic: no object at path 'Missing'",
        "templates/Unknown.json#/components/0/type: unknown component type 'NoSuchComponent'",
    };
    const CheckerRun r = runChecker(dirArg());
    EXPECT_EQ(r.status, 1) << r.output;
    ASSERT_EQ(r.lines.size(), expected.size() + 1) << r.output;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(r.lines[i].starts_with(expected[i])) << r.lines[i] << "\nexpected: " << expected[i];
    EXPECT_EQ(r.lines.back(), "38 files checked, 12 problems");

    const CheckerRun quiet = runChecker(dirArg() + " --quiet");
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.lines, std::vector<std::string>(r.lines.begin(), r.lines.end() - 1));
}

TEST(CheckContent, BadUsageExitsWithTwo) {
    for (const char* args : {"--bogus", "--content-dir", "--content-dir /nonexistent/content"}) {
        const CheckerRun r = runChecker(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("usage: check-content"), std::string::npos) << args;
    }
}

// With the simulated player's figures, the checker names each stage that breaks a curve rule and
// each pair of used stages that show the same picture, with file, rule and figures (exit 1); the
// figures of other content are named as such.
TEST(CheckContent, CurveBreachesAndNearDuplicatesAreReportedWithFileRuleAndFigures) {
    const fs::path measures = fs::temp_directory_path() /
                              ("check-content-curve-" + std::to_string(std::random_device{}()) + ".json");
    std::ofstream(measures) << R"({"contentDigest": "of something else", "pixelsPerUnit": 83, "stages": [
        {"level": 1, "stage": 1, "template": "stages/level1_a", "bonus": false, "moving": false,
         "windowY": 8.3, "windowDepth": 100, "windowX": 0, "windowTime": -1, "bestIdea": "stab", "ideas": 1,
         "naiveTries": 16, "naiveFails": 16, "cheese": [{"move": "right y 2.20", "wins": true}]},
        {"level": 4, "stage": 1, "template": "stages/level4_a", "bonus": false, "moving": true,
         "windowY": 58.1, "windowDepth": 100, "windowX": 0, "windowTime": 0.1, "bestIdea": "stab", "ideas": 2,
         "naiveTries": 16, "naiveFails": 2, "cheese": []}]})";
    // The shipped content with one stage file copied under another name and used by a record of
    // its own after the others.
    const fs::path content =
        fs::temp_directory_path() / ("check-content-copy-" + std::to_string(std::random_device{}()));
    fs::copy(SANDBAG_CONTENT_DIR, content, fs::copy_options::recursive);
    fs::copy_file(content / "templates" / "stages" / "level5_c.json",
                  content / "templates" / "stages" / "level5_copy.json");
    int records = 1;
    while (fs::exists(content / "resources" / "Config" / ("Level" + std::to_string(records + 1) + ".json")))
        ++records;
    std::ofstream(content / "resources" / "Config" / ("Level" + std::to_string(records + 1) + ".json"))
        << R"({"type": "LevelConfig", "Stages": [{"Stage": "stages/level5_copy", "MaxStabCount": 3,
                                                 "IsBonus": true}]})";
    const CheckerRun r =
        runChecker("--quiet --content-dir '" + content.string() + "' --curve '" + measures.string() + "'");
    fs::remove(measures);
    fs::remove_all(content);
    EXPECT_EQ(r.status, 1) << r.output;
    for (const std::string& line : {
             measures.string() + ": measured on other content; remake it with player --report " +
                 measures.string(),
             std::string("templates/stages/level1_a.json (level 1 stage 1): fairness floor: window in y "
                         "8.3 px, floor 24.9 px"),
             std::string("templates/stages/level4_a.json (level 4 stage 1): fairness floor: window in "
                         "time 0.10 s, floor 0.15 s"),
             std::string("level 1: gentle start: naive fail rate 100 %, limit 30 %"),
             // Two stage files that are one picture.
             std::string("templates/stages/level5_c.json and templates/stages/level5_copy.json: "
                         "near duplicate: the same 8 pieces, each within 0.00 units (limit 0.35)"),
         })
        EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), line), r.lines.end()) << line << "\n" << r.output;
    EXPECT_EQ(runChecker("--quiet --curve /nonexistent/player.json").status, 1);
}
