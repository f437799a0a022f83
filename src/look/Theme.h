#pragma once

#include "platform/util/Color.h"

namespace sb::look {

// What is drawn behind and under the play, per group of five levels, so that the levels of a
// group share a place and the next group looks like somewhere else.
enum class Backdrop { Meadow, Dunes, Beach, Forest, Snow, Night };

struct Theme {
    Backdrop backdrop;
    Color skyTop, skyBottom;
    Color ground, groundEdge;
    Color cloth, seam;                     // the bag
    Color pileSand, pileGrain, pileLight;  // heaps of sand
    Color detail, detailFar, detailAccent; // backdrop shapes: near, far, and sun, moon or fruit
};

// The theme of a level (1-based): one per group of five levels. Beyond 30 the levels repeat their
// records, but not their places: each round of 30 levels starts one theme further on (levels
// 31-35 in the second theme, 61-65 in the third), so a repeated record looks like a new round.
const Theme& themeForLevel(int level);

} // namespace sb::look
