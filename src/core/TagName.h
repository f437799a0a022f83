#pragma once

#include <string_view>

namespace sb {

// The tags the content gives the game's objects, and the names of the few children the game
// finds by name. The string is what the content carries; code refers to the field.
struct TagName {
    static constexpr std::string_view Sandbag = "kumtorbasi";
    static constexpr std::string_view Bucket = "kova";
    static constexpr std::string_view BucketFull = "kuvadoldu";
    static constexpr std::string_view Ground = "zemin";
    static constexpr std::string_view Pipe = "pipe";
    static constexpr std::string_view Portal = "Hole";
    static constexpr std::string_view PortalExit = "SandHolePoint";
    static constexpr std::string_view SandPile = "PileOfSand";
    static constexpr std::string_view Candy = "seker";
    static constexpr std::string_view LeftFixedKnife = "LeftConstKnife";
    static constexpr std::string_view RightFixedKnife = "RightConstKnife";
    static constexpr std::string_view KnifePivot = "bicakpivot";
    static constexpr std::string_view WinEffect = "winEffect";
    static constexpr std::string_view Gear = "gear";
    static constexpr std::string_view Conveyor = "conveyor";
    static constexpr std::string_view Fan = "fan";
    static constexpr std::string_view Bouncer = "bouncer";
    static constexpr std::string_view Splitter = "splitter";
    static constexpr std::string_view Funnel = "funnel";
    // Bonus stages: a coin the sand knocks away for coins, a bucket's "xN" plate.
    static constexpr std::string_view Coin = "coin";
    static constexpr std::string_view Multiplier = "multiplier";
};

struct ObjectName {
    // A tear's visible cut, a child of the tear.
    static constexpr std::string_view Slit = "Slit";
    // The knife's skin models are children "Skin00" to "Skin11"; the equipped one is active.
    static constexpr std::string_view SkinPrefix = "Skin";
    // The bag's joints (children "J0", "J1", ...), which the bag narrows as it empties.
    static constexpr char JointPrefix = 'J';
};

} // namespace sb
