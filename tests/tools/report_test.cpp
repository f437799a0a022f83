/*
 * Checks that a report survives being written and read back, that parseReport refuses bad input
 * with a message naming the spot, and that contentDigest notices changes in a folder. The first
 * two work on text in memory, the last on real files.
 */
#include "Report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace sb::bot;
namespace fs = std::filesystem;

namespace {

TEST(CurveReport, RoundTripsEveryField) {
    Report r;
    r.contentDigest = "0123456789abcdef";
    StageRecord s;
    s.level = 7;
    s.stage = 1;
    s.templ = "stages/level7_b";
    s.bonus = true;
    s.searched = s.won = true;
    s.winners = 3;
    s.tried = 66;
    s.candies = 4;
    s.candiesLeft = 1;
    s.winningCuts = {"right y 2.02", "left y 3.3"};
    s.mechanics = {"pipe"};
    r.stages = {s, StageRecord{}};
    r.stages[1].level = 8;
    std::string error;
    const auto back = parseReport(reportText(r), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(reportText(*back), reportText(r));
    // Equal texts wouldn't reveal a field that the writer leaves out, so two fields are also
    // compared directly.
    EXPECT_EQ(back->stages[0].stage, 1);
    EXPECT_EQ(back->stages[0].winningCuts, s.winningCuts);
}

TEST(CurveReport, RefusesMalformedReportsNamingTheField) {
    // Everything a stage needs except winners, so each case can leave it out or add its own: 34 is
    // refused for being above the 33 tried, and 1e400 because it overflows a double.
    const std::string stage = R"("level": 1, "stage": 1, "template": "stages/level1_a", "bonus": false,
        "searched": true, "won": true, "carelessLoses": true, "tried": 33, "candies": 0, "candiesLeft": 0,
        "winningCuts": [], "mechanics": [])";
    const struct {
        std::string text, error;
    } cases[] = {
        {"{", "not JSON"},
        {R"({"stages": []})", "expected an object"},
        {R"({"content": "x", "stages": [7]})", "/stages/0: expected an object"},
        {R"({"content": "x", "stages": [{)" + stage + "}]}", "/stages/0/winners"},
        {R"({"content": "x", "stages": [{"winners": 34, )" + stage + "}]}", "no more than \"tried\""},
        {R"({"content": "x", "stages": [{"winners": 1e400, )" + stage + "}]}", "not JSON"},
        {R"({"content": "x", "stages": [{"winners": -1, )" + stage + "}]}", "/stages/0/winners"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseReport(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(CurveReport, DigestChangesWithAnyFileAndItsName) {
    const fs::path dir = fs::temp_directory_path() / "sb-digest-test";
    // Leftovers of an interrupted run would end up in the digest.
    fs::remove_all(dir);
    fs::create_directories(dir / "a");
    std::ofstream(dir / "a" / "x.json") << "{}";
    const std::string first = contentDigest(dir);
    EXPECT_EQ(contentDigest(dir), first);
    // This is still the same JSON value, so the digest has to depend on the bytes and not on the
    // parsed content.
    std::ofstream(dir / "a" / "x.json") << "{ }";
    const std::string edited = contentDigest(dir);
    EXPECT_NE(edited, first);
    // The bytes stay the same here, so only the name can make the difference.
    fs::rename(dir / "a" / "x.json", dir / "a" / "y.json");
    EXPECT_NE(contentDigest(dir), edited);
    std::ofstream(dir / "a" / "z.json");
    EXPECT_NE(contentDigest(dir), edited);
    fs::remove_all(dir);
}

} // namespace
