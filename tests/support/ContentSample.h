#pragma once

// The stages a content test plays in the test suite. While the content holds at most `budget` of
// them the test plays them all; beyond that, every stage of each world's first level (where a
// world's new element enters) and a fixed, seeded choice of the others up to the budget, so the
// suite takes about as long at 200 levels as at 30. SANDBAG_ALL_CONTENT=1 plays every stage (the
// whole run, docs/player.md).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sb::testing {

inline bool allContent() {
    const char* v = std::getenv("SANDBAG_ALL_CONTENT");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

// (level, stage) pairs, stage 0-based; the same sample on every run and machine.
inline std::set<std::pair<int, int>> contentSample(const std::vector<std::pair<int, int>>& all,
                                                   std::size_t budget = 100, int worldLevels = 20) {
    std::set<std::pair<int, int>> out(all.begin(), all.end());
    if (allContent() || out.size() <= budget) return out;
    out.clear();
    std::vector<std::pair<std::uint32_t, std::pair<int, int>>> rest;
    for (const auto& [level, stage] : all) {
        if ((level - 1) % worldLevels == 0) {
            out.insert({level, stage});
            continue;
        }
        // A fixed mix of the pair (the seed of the sample): neighbours land far apart.
        std::uint32_t h = static_cast<std::uint32_t>(level) * 2654435761u ^
                          static_cast<std::uint32_t>(stage + 1) * 2246822519u;
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        rest.push_back({h, {level, stage}});
    }
    std::sort(rest.begin(), rest.end());
    for (std::size_t i = 0; i < rest.size() && out.size() < budget; ++i)
        out.insert(rest[i].second);
    return out;
}

} // namespace sb::testing
