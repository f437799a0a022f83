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

// The theme of a level (1-based; beyond 30 the levels repeat their records, and so their themes).
const Theme& themeForLevel(int level);

} // namespace sb::look
