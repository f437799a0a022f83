#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace sb {

struct ContentCheckResult {
    std::size_t filesChecked = 0;
    // One line per problem, "file#/json/pointer: reason", sorted and without repeats.
    std::vector<std::string> problems;
};

// Loads every scene, template and record of a content folder the way the game does, plus the
// records the game cannot start without, and collects what is wrong.
ContentCheckResult checkContent(const std::filesystem::path& contentDir);

} // namespace sb
