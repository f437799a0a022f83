#pragma once

// The difficulty curve as the simulated player measured it, one column per level: the naive
// player's fail rate, the most forgiving windows in y and in time, and the stages a cheese move
// wins, with the curve's limits drawn across (docs/difficulty.png, remade from docs/player.json).

#include "PlayerCurve.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sb::bot {

// False with a reason (no fonts, no stage measured, the file not written).
bool writePlayerChart(const std::vector<PlayerMeasures>& all, const std::filesystem::path& file,
                      std::string& error, const CurveLimits& limits = {});

} // namespace sb::bot
