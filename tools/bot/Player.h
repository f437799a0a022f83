#pragma once

// The simulated player: how a stage feels from the player's side, measured by playing it headless
// with a fixed set of move kinds. Every figure comes from fixed grids and a fixed seed, so it does
// not depend on the thread a stage is measured on.

#include "Bot.h"
#include "PlayerCurve.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sb::bot {

// Measures one stage, loaded alone as the level selector does.
PlayerMeasures measureStage(const std::filesystem::path& content, const StageInfo& stage);

// Measures `stages` side by side on `jobs` worker processes (each forks its trials from its own
// single-threaded game, which a thread beside others could not do cheaply), in the order given;
// the figures are those of measureStage on one thread. Call it before starting threads of your
// own; with `jobs` 1 the stages are measured in this process.
std::vector<PlayerMeasures> measureStages(const std::filesystem::path& content,
                                          const std::vector<StageInfo>& stages, unsigned jobs);

// A sample of `stages` for a short run: the first stage of each world's first level, and `more`
// further stages drawn with `seed`, in the order of `stages`.
std::vector<StageInfo> sampleStages(const std::vector<StageInfo>& stages, std::size_t more, unsigned seed,
                                    int worldLevels = 20);

// The names of the fixed cheese moves, in the order of PlayerMeasures::cheese.
std::vector<std::string> cheeseNames();

// The fixed cheese moves themselves (the generator tries them before a full measure).
std::vector<Plan> cheesePlans();

// One line per stage for the terminal.
std::string measuresLine(const PlayerMeasures& m);

} // namespace sb::bot
