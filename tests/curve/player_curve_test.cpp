// The simulated player's curve: the rules on small made-up curves, the stored figures
// (docs/player.json) of the content as it is, a fresh measure on one thread giving the figures
// stored from a run on all cores, and the shipped breaches still to retune listed, no more.
#include "PlayerCurve.h"
#include "Report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace sb::bot;
namespace fs = std::filesystem;

namespace {

const char* const kRemakePlayer = "remake it: build/release/tools/bot/player --report docs/player.json";

PlayerMeasures stage(int level, int fails, double windowY = 50.0, double windowTime = -1.0,
                     bool cheese = false) {
    PlayerMeasures m;
    m.level = level;
    m.templ = "stages/level" + std::to_string(level) + "_a";
    m.naiveTries = 100;
    m.naiveFails = fails;
    m.windowY = windowY;
    m.windowTime = windowTime;
    m.moving = windowTime >= 0.0;
    m.cheese = {{"right y 2.20", cheese}};
    return m;
}

// A curve of `levels` levels, one stage each, whose fail rate climbs a point per level from 20 %.
std::vector<PlayerMeasures> gentle(int levels) {
    std::vector<PlayerMeasures> out;
    for (int l = 1; l <= levels; ++l)
        out.push_back(stage(l, 19 + l));
    return out;
}

std::set<std::string> rules(const std::vector<CurveBreach>& breaches) {
    std::set<std::string> out;
    for (const CurveBreach& b : breaches)
        out.insert(b.rule + " @ " + b.where);
    return out;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

TEST(PlayerCurveRules, EachRuleNamesWhatBreaksIt) {
    EXPECT_TRUE(checkPlayerCurve(gentle(40)).empty());
    struct Case {
        const char* what;
        void (*change)(std::vector<PlayerMeasures>&);
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"a hard first level", [](auto& c) { c[0].naiveFails = 30; }, {"gentle start @ level 1"}},
        {"hard first levels",
         [](auto& c) {
             for (int i = 1; i < 5; ++i)
                 c[static_cast<std::size_t>(i)].naiveFails = 60 + i;
         },
         {"gentle start @ levels 1-5", "no spike @ level 2", "rising per world @ levels 6-10"}},
        {"a stage without room for a finger",
         [](auto& c) { c[7].windowY = 16.6; },
         {"fairness floor @ templates/stages/level8_a.json (level 8 stage 1)"}},
        {"a moving target met by luck",
         [](auto& c) { c[8] = stage(9, 28, 50.0, 0.1); },
         {"fairness floor @ templates/stages/level9_a.json (level 9 stage 1)"}},
        {"a bonus stage asks for nothing",
         [](auto& c) {
             c[8].windowY = 0.0;
             c[8].bonus = true;
         },
         {}},
        {"a jump far beyond the world's step",
         [](auto& c) { c[11].naiveFails = 50; },
         {"no spike @ level 12"}},
        {"a world that gets easier",
         [](auto& c) {
             for (int i = 5; i < 20; ++i)
                 c[static_cast<std::size_t>(i)].naiveFails = 10;
         },
         {"rising per world @ levels 6-10"}},
        {"one cheesy late stage of twenty is fine", [](auto& c) { c[25].cheese[0].wins = true; }, {}},
        {"three are not",
         [](auto& c) {
             for (std::size_t i : {21u, 25u, 30u})
                 c[i].cheese[0].wins = true;
         },
         {"cheese @ levels 21-"}},
    };
    for (const Case& k : cases) {
        auto curve = gentle(40);
        k.change(curve);
        EXPECT_EQ(rules(checkPlayerCurve(curve)), k.expected) << k.what;
    }
}

TEST(PlayerCurveRules, StagesOfOnePictureAreNearDuplicates) {
    const StagePicture a{"stages/a", {{"play/Sandbag", {1.f, 3.f}}, {"play/Bucket", {2.5f, 0.6f}}}};
    StagePicture b = a, c = a, d = a;
    b.templ = "stages/b";
    b.pieces[1].second.first += 0.3f; // the bucket a little further out
    c.templ = "stages/c";
    c.pieces[1].second.first += 0.5f; // far enough to be a stage of its own
    d.templ = "stages/d";
    d.pieces.push_back({"props/Pipe", {2.5f, 1.5f}});
    const auto pairs = nearDuplicates({a, b, c, d});
    ASSERT_EQ(pairs.size(), 2u); // a and b, b and c
    EXPECT_EQ(pairs[0].where, "templates/stages/a.json and templates/stages/b.json");
    EXPECT_EQ(pairs[1].where, "templates/stages/b.json and templates/stages/c.json");
}

struct Stored {
    std::string digest;
    std::vector<PlayerMeasures> stages;
};

const Stored& stored() {
    static const Stored s = [] {
        Stored out;
        std::string error;
        if (!parseMeasures(readText(fs::path(SANDBAG_DOCS_DIR) / "player.json"), out.digest, out.stages,
                           error))
            ADD_FAILURE() << "docs/player.json: " << error;
        return out;
    }();
    return s;
}

TEST(ShippedPlayer, MeasuresAreOfTheContentAsItIs) {
    EXPECT_EQ(stored().digest, contentDigest(SANDBAG_CONTENT_DIR))
        << "the content changed since docs/player.json was made; " << kRemakePlayer;
    EXPECT_FALSE(stored().stages.empty());
}

// The breaches the shipped content still has are the ones docs/player-breaches.txt lists: a new
// one fails here, and so does a listed one that was mended (take it off the list).
TEST(ShippedPlayer, TheCurveBreaksNoRuleBeyondTheListedOnes) {
    std::set<std::string> now;
    for (const CurveBreach& b : checkPlayerCurve(stored().stages))
        now.insert(b.where + ": " + b.rule + ": " + b.figures);
    for (const CurveBreach& b : nearDuplicates(usedStagePictures(SANDBAG_CONTENT_DIR)))
        now.insert(b.where + ": " + b.rule + ": " + b.figures);
    std::set<std::string> listed;
    std::istringstream in(readText(fs::path(SANDBAG_DOCS_DIR) / "player-breaches.txt"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') listed.insert(line);
    for (const std::string& b : now)
        EXPECT_TRUE(listed.count(b)) << "a new breach of the curve: " << b;
    for (const std::string& b : listed)
        EXPECT_TRUE(now.count(b)) << "no longer a breach, take it off docs/player-breaches.txt: " << b;
}

// The stored figures come from a run on every core; one stage measured again alone on one thread
// gives them again.
TEST(ShippedPlayer, AFreshMeasureOnOneThreadGivesTheStoredFigures) {
    const fs::path dir = fs::temp_directory_path() / ("sandbag_player_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "level3.json";
    const std::string command = std::string(SANDBAG_PLAYER_EXE) + " --level 3 --stage 1 --jobs 1 --report " +
                                file.string() + " > " + (dir / "log.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readText(dir / "log.txt");
    std::string digest, error;
    std::vector<PlayerMeasures> fresh;
    ASSERT_TRUE(parseMeasures(readText(file), digest, fresh, error)) << error;
    fs::remove_all(dir);
    ASSERT_EQ(fresh.size(), 1u);
    const auto it = std::find_if(stored().stages.begin(), stored().stages.end(),
                                 [](const PlayerMeasures& m) { return m.level == 3 && m.stage == 0; });
    ASSERT_NE(it, stored().stages.end());
    EXPECT_EQ(measuresText("", fresh), measuresText("", {*it})) << kRemakePlayer;
}

// A short run as the tests make it: every world's first stage and three more drawn with a seed,
// on two workers, give the stored figures (the whole run: docs/player.md).
TEST(ShippedPlayer, ASampleOnTwoWorkersGivesTheStoredFigures) {
    const fs::path dir = fs::temp_directory_path() / ("sandbag_sample_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "sample.json";
    const std::string command = std::string(SANDBAG_PLAYER_EXE) + " --sample 3 --seed 7 --jobs 2 --report " +
                                file.string() + " > " + (dir / "log.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readText(dir / "log.txt");
    std::string digest, error;
    std::vector<PlayerMeasures> fresh;
    ASSERT_TRUE(parseMeasures(readText(file), digest, fresh, error)) << error;
    fs::remove_all(dir);
    int firsts = 0;
    for (const PlayerMeasures& m : fresh) {
        SCOPED_TRACE("level " + std::to_string(m.level) + " stage " + std::to_string(m.stage + 1));
        firsts += m.stage == 0 && (m.level - 1) % 20 == 0 ? 1 : 0;
        const auto it =
            std::find_if(stored().stages.begin(), stored().stages.end(),
                         [&](const PlayerMeasures& s) { return s.level == m.level && s.stage == m.stage; });
        ASSERT_NE(it, stored().stages.end());
        EXPECT_EQ(measuresText("", {m}), measuresText("", {*it})) << kRemakePlayer;
    }
    int worlds = 0;
    for (const PlayerMeasures& s : stored().stages)
        worlds += s.stage == 0 && (s.level - 1) % 20 == 0 ? 1 : 0;
    EXPECT_EQ(firsts, worlds);
    EXPECT_EQ(fresh.size(), static_cast<std::size_t>(worlds) + 3);
}

} // namespace

namespace {

// The picture of the stored figures: drawn from docs/player.json without playing; a file that is
// not figures, or a missing one, ends with a line and exit 1, a half command line with 2.
TEST(PlayerChart, DrawnFromStoredFiguresOrRefusedWithAReason) {
    const fs::path dir = fs::temp_directory_path() / ("sandbag_chart_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "bad.json") << "{\"stages\": 3}";
    const std::string stored = (fs::path(SANDBAG_DOCS_DIR) / "player.json").string();
    struct Case {
        std::string args;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"--from " + stored + " --chart " + (dir / "chart.png").string(), 0, "chart of"},
        {"--from " + (dir / "bad.json").string() + " --chart " + (dir / "no.png").string(), 1, "bad.json"},
        {"--from " + (dir / "none.json").string() + " --chart " + (dir / "no.png").string(), 1,
         "cannot read"},
        {"--from " + stored, 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string command =
            std::string(SANDBAG_PLAYER_EXE) + " " + c.args + " > " + (dir / "log.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
        EXPECT_NE(readText(dir / "log.txt").find(c.said), std::string::npos) << readText(dir / "log.txt");
    }
    // A PNG, wider than it is high.
    const std::string png = readText(dir / "chart.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_GT(be32(16), be32(20));
    EXPECT_FALSE(fs::exists(dir / "no.png"));
    fs::remove_all(dir);
}

} // namespace
