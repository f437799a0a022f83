#pragma once

#include "core/TagName.h"

#include <array>
#include <string_view>

namespace sb {

class GameObject;

// The stage's props that act on sand, in one table: the tag the content gives them, what they
// do to a grain that enters their trigger, which of them the knife hands its streams, and how
// they are drawn. A new prop is one row here, its template in content and its art.
enum class GrainEffect {
    Teleport, // moves the grain to the stage's portal exit
    Settle,   // the grain lies down and fades
    Slow,     // the grain loses part of its speed
};

enum class PropArt { Pipe, Portal, Ground, SandPile };

struct PropKind {
    std::string_view tag;
    GrainEffect effect;
    PropArt art;
    // Which of the stage's props with this tag become the streams' trigger objects.
    enum class Gather { First, All, AllWithInactive } gather;
};

// In the order the knife hands them to its streams (a tie of distances keeps the earlier one).
inline constexpr std::array<PropKind, 4> kProps{{
    {TagName::Pipe, GrainEffect::Slow, PropArt::Pipe, PropKind::Gather::First},
    {TagName::Portal, GrainEffect::Teleport, PropArt::Portal, PropKind::Gather::All},
    {TagName::Ground, GrainEffect::Settle, PropArt::Ground, PropKind::Gather::First},
    {TagName::SandPile, GrainEffect::Settle, PropArt::SandPile, PropKind::Gather::AllWithInactive},
}};

// The row of an object's tag; null when it is no prop.
const PropKind* propKind(std::string_view tag);
const PropKind* propKind(const GameObject& go);

} // namespace sb
