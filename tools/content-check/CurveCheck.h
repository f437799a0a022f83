#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sb {

// The difficulty curve of a content folder: the simulated player's stored figures (a
// `player --report` file) held to the curve's rules, and the used stages compared picture by
// picture. One line per breach, "file: rule: figures", sorted.
std::vector<std::string> checkCurve(const std::filesystem::path& contentDir,
                                    const std::filesystem::path& measures);

} // namespace sb
