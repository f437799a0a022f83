#pragma once

#include <string_view>

namespace sb::client {

// The highest level started so far is a milestone for attribution library B: steps it from a
// level id ("7001" is level 7) and sends "level_achieved_N" for the listed levels.
void stepHighestLevel(std::string_view levelID);

} // namespace sb::client
