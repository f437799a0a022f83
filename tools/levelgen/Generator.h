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
    std::string name; // "gen_w1_s7_3"
    std::string base; // "stages/level3_a"
    int level = 0;    // the base's level: the candidate is played as that level's only stage
    int maxStabs = 0;
    nlohmann::json stage;
    bot::StagePicture picture;
    bot::PlayerMeasures measures;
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

// The generator's output as text: the file of a kept stage, the record and the run's summary.
std::string stageText(const nlohmann::json& stage);

} // namespace sb::levelgen
