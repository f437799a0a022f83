#pragma once

#include "platform/content/Prefab.h"

#include <string>
#include <vector>

namespace sb {

// What a bonus stage plays for (docs/content.md, "Bonus stages"): candies to knock away, coins
// that pay as they are knocked, or buckets that pay their multiplier.
enum class StageBonus { Candy, Coins, Multiplier };

// The hint of a stage that introduces an element (a prop or a mechanic): one short line, shown
// with a pointer at `Target` (an object path from the stage's root; empty: no pointer) the first
// time a player meets `Element`, never again once seen.
struct StageHint {
    std::string Element;
    std::string Text;
    std::string Target;
};

// One stage of a level: the template of the whole stage, its tear budget, whether it is a bonus
// stage and of which kind, and the hint of the element it introduces (none: Element empty).
struct StageConfig {
    TemplateRef Stage;
    int MaxStabCount = 0;
    bool IsBonus = false;
    StageBonus BonusKind = StageBonus::Candy; // read only when IsBonus
    StageHint Hint;

    // Where the record came from (filled after loading; used by traces and logs).
    std::string resourcePath;
    int index = -1;
};

// A level record, "Config/Level1" .. "Config/Level30": its stages in order.
struct LevelConfig {
    std::vector<StageConfig> Stages;
};

} // namespace sb
