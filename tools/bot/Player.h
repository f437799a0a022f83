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

// The names of the fixed cheese moves, in the order of PlayerMeasures::cheese.
std::vector<std::string> cheeseNames();

// One line per stage for the terminal.
std::string measuresLine(const PlayerMeasures& m);

} // namespace sb::bot
