#pragma once

#include "core/TagName.h"

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace sb {

class GameObject;
class ObjRef;

// The stage's props, one row each: the tag the content gives them, what they do to a grain that
// enters their trigger, which of them the knife hands its streams, and the name the designers'
// bot gives the mechanic with how it finds it in a stage file. The look keeps the drawing of
// each tag (look/PropArt.h). A new prop is its row here, its paint function, its content and its
// test (docs/content.md, "Adding a prop").
enum class GrainEffect {
    None,     // a solid collider or decoration: the grain hits it like any other
    Teleport, // moves the grain to the stage's portal exit
    Settle,   // the grain lies down and fades
    Slow,     // the grain loses part of its speed
    Carry,    // a conveyor: the grain rides the belt along the prop's right axis
    Blow,     // a fan: the grain is pushed along the prop's right axis
    Bounce,   // a bouncer: the grain leaps up again
    Split,    // a splitter: grains go left and right by turns
    Gather,   // a funnel: the grain drops from its spout, straight down
};

struct PropKind {
    // Which of the stage's props with this tag become the streams' trigger objects.
    enum class Gather { None, First, All, AllWithInactive };

    std::string_view tag; // empty for a prop known by its component or template only
    GrainEffect effect = GrainEffect::None;
    Gather gather = Gather::None;
    // The bot's name for the mechanic (empty when another row names it, or when every stage has
    // it), and how a stage file shows it: an instance of `templ` or a component of `component`.
    std::string_view mechanic;
    std::string_view templ;
    std::string_view component;
};

// In the order the knife hands them to its streams (a tie of distances keeps the earlier one) and
// the bot lists their mechanics.
inline constexpr std::array<PropKind, 20> kProps{{
    {TagName::Pipe, GrainEffect::Slow, PropKind::Gather::First, "pipe", "props/Pipe", ""},
    {TagName::Portal, GrainEffect::Teleport, PropKind::Gather::All, "portal", "props/Hole", ""},
    {TagName::PortalExit, GrainEffect::None, PropKind::Gather::None, "", "props/HoleExit", ""},
    {TagName::Ground, GrainEffect::Settle, PropKind::Gather::First, "", "play/Ground", ""},
    {TagName::Gear, GrainEffect::None, PropKind::Gather::None, "gear", "props/Gear", ""},
    {TagName::LeftFixedKnife, GrainEffect::None, PropKind::Gather::None, "fixed knife", "props/FixedKnife",
     ""},
    {TagName::RightFixedKnife, GrainEffect::None, PropKind::Gather::None, "fixed knife", "props/FixedKnife",
     ""},
    {"", GrainEffect::None, PropKind::Gather::None, "board group", "", "BoardController"},
    {"", GrainEffect::None, PropKind::Gather::None, "drag board", "", "BoardDragMove"},
    {"", GrainEffect::None, PropKind::Gather::None, "cube doors", "", "OpenCubeObject"},
    {TagName::SandPile, GrainEffect::Settle, PropKind::Gather::AllWithInactive, "sand piles",
     "props/PileOfSand", ""},
    {"", GrainEffect::None, PropKind::Gather::None, "planks", "props/Plank", ""},
    {TagName::Candy, GrainEffect::None, PropKind::Gather::None, "candies", "props/Candy", ""},
    {TagName::Conveyor, GrainEffect::Carry, PropKind::Gather::All, "conveyor", "props/Conveyor", ""},
    {TagName::Fan, GrainEffect::Blow, PropKind::Gather::All, "fan", "props/Fan", ""},
    {TagName::Bouncer, GrainEffect::Bounce, PropKind::Gather::All, "bouncer", "props/Bouncer", ""},
    {TagName::Splitter, GrainEffect::Split, PropKind::Gather::All, "splitter", "props/Splitter", ""},
    {TagName::Funnel, GrainEffect::Gather, PropKind::Gather::All, "funnel", "props/Funnel", ""},
    {TagName::Coin, GrainEffect::None, PropKind::Gather::None, "coins", "props/Coin", ""},
    {TagName::Multiplier, GrainEffect::None, PropKind::Gather::None, "multiplier buckets", "",
     "BonusMultiplier"},
}};

// The row of an object's tag in `table`; null when it is no prop (or a prop without a tag).
const PropKind* propKind(std::string_view tag, std::span<const PropKind> table = kProps);
const PropKind* propKind(const GameObject& go, std::span<const PropKind> table = kProps);

// The stage's props that the streams test grains against, row by row of `table` by its gather
// rule, appended to `out`.
void gatherProps(GameObject& stage, std::span<const PropKind> table, std::vector<ObjRef>& out);

} // namespace sb
