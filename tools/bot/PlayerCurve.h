#pragma once

// The simulated player's measures of each stage as data: the figures, their file
// (docs/player.json) and the rules the difficulty curve is held to. No play here: the content
// checker reads the stored figures with it.

#include <filesystem>
#include <string>
#include <vector>

namespace sb::bot {

// One unit of the world is this many pixels of the 540 x 960 reference screen at the stage's
// camera distance.
inline constexpr double kPixelsPerUnit = 83.0;

struct Cheese {
    std::string name;
    bool wins = false;
};

struct PlayerMeasures {
    int level = 0;
    int stage = 0; // 0-based
    std::string templ;
    bool bonus = false;
    bool moving = false; // a bag or a bucket on waypoints
    // The most forgiving winning window of any move kind: the widest run of neighbouring winning
    // values, in reference-screen pixels (y: the cut's height; depth: how far the knife goes in;
    // x: where a slash goes down) and seconds (when the cut starts, on moving stages). 0 when
    // nothing of that sweep wins; time is -1 on a still stage.
    double windowY = 0.0, windowDepth = 0.0, windowX = 0.0, windowTime = -1.0;
    std::string bestIdea;       // the move kind whose window in y is widest
    int ideas = 0;              // distinct move kinds (with their prep) that win
    int naiveTries = 0;         // naive players: random cuts until the cuts run out
    int naiveFails = 0;         // of them, how many do not win
    std::vector<Cheese> cheese; // fixed moves, the same on every stage
    int trials = 0;
    double seconds = 0.0;

    double naiveFailRate() const {
        return naiveTries > 0 ? static_cast<double>(naiveFails) / naiveTries : 0.0;
    }
    bool cheeseWins() const;
};

// The measures as JSON (docs/player.json) and back; nullopt with a reason.
std::string measuresText(const std::string& digest, const std::vector<PlayerMeasures>& all);
bool parseMeasures(const std::string& text, std::string& digest, std::vector<PlayerMeasures>& out,
                   std::string& error);

// The limits the curve is held to (docs/player.md gives how they were chosen).
struct CurveLimits {
    double startFailRate = 0.50; // naive fail rate over the non-bonus stages of levels 1-5, below
    double firstFailRate = 0.30; // ... and of level 1
    double floorY = 24.9;        // px: the most forgiving window in y, at least (3 steps of 8.3)
    double floorTime = 0.15;     // s: on moving stages, the window in time, at least
    double fallTolerance = 0.05; // a five-level group's difficulty may fall this much in a world
    double spikeFloor = 0.10;    // a level may rise above the one before by the world's step or this
    int cheeseFrom = 21;         // from this level on ...
    double cheeseShare = 0.10;   // ... at most this share of the non-bonus stages is won by cheese
    int worldLevels = 20;
};

// One stage (or level, or group) that breaks a rule, with its figures.
struct CurveBreach {
    std::string rule;
    std::string where; // "templates/stages/level3_a.json (level 3 stage 1)" or "levels 1-5"
    std::string figures;
};

// A level's difficulty for the curve: the mean naive fail rate of its non-bonus stages; -1 when it
// has none.
double levelDifficulty(const std::vector<PlayerMeasures>& all, int level);

// Every breach of the curve's rules; empty when the curve holds.
std::vector<CurveBreach> checkPlayerCurve(const std::vector<PlayerMeasures>& all,
                                          const CurveLimits& limits = {});

// Used stages that show the same picture: the same pieces (by template or tag) each within
// `within` units of its place on the other stage. One line per pair, "a.json and b.json: ...".
struct StagePicture {
    std::string templ;                                                   // "stages/level3_a"
    std::vector<std::pair<std::string, std::pair<float, float>>> pieces; // kind, (x, y)
};
StagePicture stagePicture(const std::filesystem::path& content, const std::string& templ);
// The stages the level records use (Config/Level1, 2, ... up to the first missing), each
// template once in the order first used; placeholders left out.
std::vector<StagePicture> usedStagePictures(const std::filesystem::path& content);
std::vector<CurveBreach> nearDuplicates(const std::vector<StagePicture>& used, float within = 0.35f);

} // namespace sb::bot
