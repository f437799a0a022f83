#include "Generator.h"

#include "Bot.h"
#include "Player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace sb::levelgen;
using nlohmann::json;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file under a folder, by its path inside it, with its bytes.
std::map<std::string, std::string> filesOf(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = read(e.path());
    return out;
}

fs::path scratch(const std::string& what) {
    const fs::path dir =
        fs::temp_directory_path() / ("sandbag_levelgen_test_" + std::to_string(::getpid()) + what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

const json* child(const json& stage, const std::string& name) {
    for (const json& c : stage["children"])
        if (c.value("name", "") == name) return &c;
    return nullptr;
}

// A proposal is new next to its own base (the checker's measure), keeps the bag and the knife
// where the moves are measured from, and is the same for the same seed.
TEST(LevelgenPropose, NewPictureSameBagAndKnifeSameSeedSameStage) {
    const fs::path content = SANDBAG_CONTENT_DIR;
    const auto bases = worldStages(content, 1, 20);
    ASSERT_GE(bases.size(), 10u);
    for (const BaseStage& b : bases)
        for (std::uint32_t seed : {1u, 2u, 77u, 123456u}) {
            SCOPED_TRACE(b.templ + " seed " + std::to_string(seed));
            const json base = json::parse(read(content / "templates" / (b.templ + ".json")));
            const json made = propose(base, seed);
            EXPECT_EQ(made, propose(base, seed));
            const fs::path dir = scratch("_propose");
            fs::create_directories(dir / "templates" / "stages");
            std::ofstream(dir / "templates" / "stages" / "made.json") << stageText(made);
            const auto picture = sb::bot::stagePicture(dir, "stages/made");
            EXPECT_TRUE(sb::bot::nearDuplicates({sb::bot::stagePicture(content, b.templ), picture}).empty());
            for (const char* fixed : {"Sandbag", "Knife"})
                if (child(base, fixed)) {
                    EXPECT_EQ(child(made, fixed)->at("transform"), child(base, fixed)->at("transform"))
                        << fixed;
                }
            fs::remove_all(dir);
        }
}

TEST(LevelgenOptions, RefusesToWriteIntoTheShippedContentUnlessAllowed) {
    Options o;
    o.content = SANDBAG_CONTENT_DIR;
    Result r;
    std::string error;
    for (const fs::path& out : {fs::path(SANDBAG_CONTENT_DIR), fs::path(SANDBAG_CONTENT_DIR) / "templates",
                                fs::path(SANDBAG_CONTENT_DIR) / ".." / "content" / "templates" / "stages"}) {
        o.out = out;
        EXPECT_FALSE(generate(o, r, error)) << out;
        EXPECT_NE(error.find("inside the shipped content"), std::string::npos) << error;
    }
    o.out = scratch("_badworld");
    o.world = 99; // past the last level: nothing to start from
    EXPECT_FALSE(generate(o, r, error));
    EXPECT_NE(error.find("no stages"), std::string::npos) << error;
    EXPECT_TRUE(filesOf(o.out).empty());
    fs::remove_all(o.out);
}

// Two runs of one seed write the same bytes; each kept stage, copied from the output into a
// content folder as a designer would, loads cleanly, is won and hits the target when measured
// again. Two proposals keep the run small: the first is kept, the second shows a used stage's
// picture.
TEST(LevelgenRun, SameSeedSameFilesAndKeptStagesHoldWhenPlayedAgain) {
    Options o;
    o.content = SANDBAG_CONTENT_DIR;
    o.world = 1;
    o.seed = 11;
    o.candidates = 2;
    o.jobs = 2;
    o.record = 3;
    o.target.failMin = 0.0;
    o.target.allowCheese = true;
    Result first, second;
    std::string error;
    const fs::path one = scratch("_a"), two = scratch("_b");
    o.out = one;
    ASSERT_TRUE(generate(o, first, error)) << error;
    o.out = two;
    ASSERT_TRUE(generate(o, second, error)) << error;
    EXPECT_EQ(filesOf(one), filesOf(two));
    ASSERT_EQ(first.candidates.size(), 2u);
    EXPECT_EQ(first.kept, 1) << first.candidates[0].why << " / " << first.candidates[1].why;
    EXPECT_EQ(first.candidates[1].why.rfind("near duplicate of stages/", 0), 0u) << first.candidates[1].why;

    // Played again from the written files, in a copy of the content that holds them.
    const fs::path content = scratch("_content");
    fs::copy(SANDBAG_CONTENT_DIR, content, fs::copy_options::recursive);
    fs::copy(o.out / "templates", content / "templates",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(o.out / "resources", content / "resources",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string check =
        std::string(SANDBAG_CHECK_CONTENT_EXE) + " --quiet --content-dir " + content.string();
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    const auto stages = sb::bot::stagesOfLevel(content, 3);
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0].path, "stages/" + first.candidates[0].name);
    const auto again = sb::bot::measureStage(content, stages[0]);
    EXPECT_EQ(missesTarget(again, o.target), "");
    EXPECT_EQ(again.windowY, first.candidates[0].measures.windowY);
    EXPECT_EQ(again.naiveFails, first.candidates[0].measures.naiveFails);
    for (const fs::path& d : {one, two, content})
        fs::remove_all(d);
}

TEST(LevelgenFill, LevelListsParseAsRangesAndRefuseTheRest) {
    const struct {
        const char* text;
        bool ok;
        std::vector<int> levels;
    } cases[] = {{"3-5,9", true, {3, 4, 5, 9}},
                 {"7", true, {7}},
                 {"", false, {}},
                 {"5-3", false, {}},
                 {"0", false, {}},
                 {"4,x", false, {}},
                 {"2-", false, {}},
                 {"1-2-3", false, {}}};
    for (const auto& c : cases) {
        std::vector<int> out;
        EXPECT_EQ(parseLevels(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.levels) << c.text;
        }
    }
}

// A fill writes the record of each level it was given (the kept stage in its slot, the bonus
// stage that ends a fifth level after it), the same bytes on one thread as on two; the kept stage,
// measured again in a content folder that holds the output, gives the figures it was kept on at
// its own level and slot.
TEST(LevelgenFill, SameRecordsOnAnyThreadCountAndTheFiguresHoldInPlace) {
    Options o;
    o.content = SANDBAG_CONTENT_DIR;
    o.world = 1;
    o.seed = 8;
    o.candidates = 1;
    o.target.allowCheese = true;
    Fill f;
    f.levels = {5};
    f.stagesFirst = f.stagesLast = 1;
    f.failFirst = f.failLast = 0.5;
    f.band = 0.5;
    f.perRound = 1;
    f.bonus = {"stages/level5_c"};
    Result first, second;
    std::string error;
    const fs::path one = scratch("_fill1"), two = scratch("_fill2");
    o.out = one;
    o.jobs = 1;
    ASSERT_TRUE(fill(o, f, first, error)) << error;
    o.out = two;
    o.jobs = 2;
    ASSERT_TRUE(fill(o, f, second, error)) << error;
    EXPECT_EQ(filesOf(one), filesOf(two));
    ASSERT_EQ(first.kept, 1) << first.candidates.at(0).why;
    const json record = json::parse(read(one / "resources" / "Config" / "Level5.json"));
    ASSERT_EQ(record["Stages"].size(), 2u);
    EXPECT_EQ(record["Stages"][0]["Stage"], "stages/gen5_a");
    EXPECT_EQ(record["Stages"][0]["IsBonus"], false);
    EXPECT_EQ(record["Stages"][1]["Stage"], "stages/level5_c");
    EXPECT_EQ(record["Stages"][1]["IsBonus"], true);

    const fs::path content = scratch("_fillcontent");
    fs::copy(SANDBAG_CONTENT_DIR, content, fs::copy_options::recursive);
    fs::copy(one / "templates", content / "templates",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(one / "resources", content / "resources",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const auto stages = sb::bot::stagesOfLevel(content, 5);
    ASSERT_EQ(stages.size(), 2u);
    const auto again = sb::bot::measureStage(content, stages[0]);
    const Candidate& kept = first.candidates.at(0);
    EXPECT_EQ(again.windowY, kept.measures.windowY);
    EXPECT_EQ(again.naiveFails, kept.measures.naiveFails);
    EXPECT_EQ(again.level, 5);
    EXPECT_EQ(again.stage, 0);
    for (const fs::path& d : {one, two, content})
        fs::remove_all(d);
}

} // namespace
