#pragma once

// The level generator: from the stages of a world it proposes new layouts (its pieces moved, its
// buckets' requirements and the bag's sand changed), measures each with the simulated player, and
// keeps those that hit a target on the measures, are won and show a new picture. Every proposal
// comes from the seed and its own number, so a run gives the same files on any number of threads.

#include "PlayerCurve.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sb::levelgen {

// What a kept stage must measure.
struct Target {
    double failMin = 0.5, failMax = 1.0; // naive fail rate, inclusive
    double minWindowY = 24.9;            // px
    double minWindowTime = 0.15;         // s, on moving stages
    bool allowCheese = false;            // whether a fixed cheese move may win
};

struct Options {
    std::filesystem::path content; // read: the world's stages and the used stages' pictures
    std::filesystem::path out;     // written: templates/stages/NAME.json, resources/Config/LevelN.json
    int world = 1;
    int worldFrom = 0; // > 0: the starting stages come from worlds worldFrom..world
    int worldLevels = 20;
    std::uint32_t seed = 1;
    int candidates = 8; // proposals measured, at most
    int keep = 0;       // stop once this many are kept (0: measure every proposal)
    unsigned jobs = 1;
    Target target;
    std::string prefix = "gen";
    int record = 0;           // > 0: also write Config/Level<record> holding the kept stages
    bool intoContent = false; // the output folder may be the shipped content
    float within = 0.35f;     // near duplicate: every piece within this of its place on another
    // Prop templates ("props/Fan") each proposal gains, placed between the bag and the buckets:
    // how a world's new mechanic enters stages made from the world before it.
    std::vector<std::string> addProps;
};

struct Candidate {
    int number = 0;
    int slot = 0;     // --fill: the slot of the level (0-based) it is measured in
    std::string name; // "gen_w1_s7_3"
    std::string base; // "stages/level3_a"
    int level = 0;    // the base's level: the candidate is played as that level's only stage
    int maxStabs = 0;
    nlohmann::json stage;
    bot::StagePicture picture;
    bot::PlayerMeasures measures;
    bool botWon = false; // --fill: the bot's search wins it alone
    bool kept = false;
    std::string why; // why it was dropped, or "kept"
};

struct Result {
    std::vector<Candidate> candidates; // in the order of their numbers, as far as measured
    int kept = 0;
};

// The used, non-bonus stages of a world's levels, each once in the order first used.
struct BaseStage {
    std::string templ;
    int level = 0;
    int maxStabs = 0;
};
std::vector<BaseStage> worldStages(const std::filesystem::path& content, int world, int worldLevels);

// A new layout of `base`: buckets and props moved on a 0.1 grid (at least one piece by 0.4 or
// more, so the picture is new), requirements and sand changed a little, and each of `addProps`
// placed under the bag, facing left or right. `seed` alone decides it.
nlohmann::json propose(const nlohmann::json& base, std::uint32_t seed,
                       const std::vector<std::string>& addProps = {});

// Empty when the measures hit the target, else the first figure that misses it.
std::string missesTarget(const bot::PlayerMeasures& m, const Target& t);

// Runs the generator; false with a one-line reason on bad options or an unwritable output.
// `progress` hears each candidate once it is decided.
bool generate(const Options& o, Result& result, std::string& error,
              const std::function<void(const Candidate&)>& progress = {});

// Measures one stage as the generator measures its proposals (played as the only stage of
// `level` with `maxStabs` cuts) and judges it the same way; a used stage named `name` is left out
// of the near-duplicate comparison (the stage being edited). False with a reason.
bool judgeStage(const Options& o, const nlohmann::json& stage, const std::string& name, int level,
                int maxStabs, Candidate& out, std::string& error);

// Filling level records: each listed level gets its stages, each proposal measured at its own
// level and slot (the naive players are seeded by both, so the figures are those the player's
// report will give), against a fail-rate band whose centre ramps from the first listed level to
// the last. Every proposal comes from the seed, the level, the slot and its own number alone, and
// a slot's proposals are decided in number order, so the output does not depend on the threads.
struct Fill {
    std::vector<int> levels;                // the records to write, in this order
    int stagesFirst = 2, stagesLast = 3;    // non-bonus stages per level, ramping over the levels
    int stabs = 0;                          // the cuts of every stage (0: its base's)
    double failFirst = 0.5, failLast = 0.9; // the band's centre at the first and the last level
    double band = 0.1;                      // the band's half width
    int perRound = 3;                       // proposals per slot measured side by side
    std::vector<std::string> bonus;         // "stages/NAME[:Kind]", taken in turn
    int bonusEvery = 5;                     // a level that is a multiple of this ends on a bonus
    bool botWins = true;                    // the bot's grid must win a kept stage alone
    // > 0: a level's stages stay within this of the level before (its mean naive fail rate), so
    // that no level spikes; `previousFail` (>= 0) is the figure of the level before the first.
    double maxRise = 0.0;
    double previousFail = -1.0;
};

// Parses "3-7,9,12-14" into levels; false on anything else.
bool parseLevels(const std::string& text, std::vector<int>& out);

// Runs a fill; `o.candidates` bounds the proposals per slot. A slot that no proposal fills is left
// out of its level (said on the progress line); false with a reason on bad options.
bool fill(const Options& o, const Fill& f, Result& result, std::string& error,
          const std::function<void(const Candidate&)>& progress = {});

// The generator's output as text: the file of a kept stage, the record and the run's summary.
std::string stageText(const nlohmann::json& stage);

} // namespace sb::levelgen
