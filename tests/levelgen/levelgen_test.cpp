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
// again. Two proposals keep the run small: the first is kept, the second is not won.
TEST(LevelgenRun, SameSeedSameFilesAndKeptStagesHoldWhenPlayedAgain) {
    Options o;
    o.content = SANDBAG_CONTENT_DIR;
    o.world = 1;
    o.seed = 7;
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
    EXPECT_EQ(first.candidates[1].why, "not won: no move of the sweep wins");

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

} // namespace
