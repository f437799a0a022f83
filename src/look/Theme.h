#pragma once

#include "platform/util/Color.h"

namespace sb::look {

// What is drawn behind and under the play, one place per world of levels, so that the levels of
// a world share a place and the next world looks like somewhere else.
enum class Backdrop { Meadow, Dunes, Beach, Forest, Snow, Canyon, Jungle, Blossom, Night, Volcano };

struct Theme {
    Backdrop backdrop;
    Color skyTop, skyBottom;
    Color ground, groundEdge;
    Color cloth, seam;                     // the bag
    Color pileSand, pileGrain, pileLight;  // heaps of sand
    Color detail, detailFar, detailAccent; // backdrop shapes: near, far, and sun, moon or fruit
};

// The themes, one per world in order.
inline constexpr int kThemeCount = 10;
const Theme& theme(int index); // 0 .. kThemeCount - 1, wrapped

// The theme of a level (1-based): its world's (worlds of 20 levels). Beyond the tenth world the
// levels repeat their records, but not their places: each round of ten worlds starts one theme
// further on (levels 201-220 in the second theme, 401-420 in the third), so a repeated record
// looks like a new round.
const Theme& themeForLevel(int level);

} // namespace sb::look
