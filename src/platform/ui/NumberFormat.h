#pragma once

#include <string>

namespace sb {

// Numbers as labels show them, whatever the process locale: "." as the decimal separator,
// no grouping. formatGeneral writes the shortest text that reads back as the same float
// (75, 37.5, 0.1).
std::string formatGeneral(float value);
std::string formatInt(long long value);

} // namespace sb
