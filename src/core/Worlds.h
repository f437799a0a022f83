#pragma once

namespace sb {

// The game's levels come in worlds of 20: levels 1-20 are world 1, 21-40 world 2, and so on
// without end. A world is counted on the level number the player sees, not on its record, so
// level 201 (which plays record 1 with 200 records) is world 11. A theme or a label that should
// repeat with the records takes the world of the record number instead.
inline constexpr int kLevelsPerWorld = 20;

// The world of a level (1-based); levels below 1 are in world 1.
constexpr int worldOfLevel(int level) {
    return level < 1 ? 1 : (level - 1) / kLevelsPerWorld + 1;
}

// The level's place in its world, 1 to kLevelsPerWorld.
constexpr int levelInWorld(int level) {
    return level < 1 ? 1 : (level - 1) % kLevelsPerWorld + 1;
}

// The first level of a world.
constexpr int firstLevelOfWorld(int world) {
    return world < 1 ? 1 : (world - 1) * kLevelsPerWorld + 1;
}

} // namespace sb
