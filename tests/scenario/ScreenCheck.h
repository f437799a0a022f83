#pragma once

// What the player sees of the UI, read from the draw list: which element lies over which, where
// a stage object appears on screen.

#include "platform/engine/Engine.h"
#include "platform/ui/DrawList.h"
#include "platform/ui/Rect.h"

#include <optional>
#include <string>
#include <vector>

namespace sb::scenario {

// The sky behind the UI where no panel is drawn, top and bottom of its gradient.
inline constexpr Color kSkyTop = Color::rgb(0x7EC8F0);
inline constexpr Color kSkyBottom = Color::rgb(0xDDF3FF);

// Index in the draw list of the first item drawn for the object at `path` (or under it, with
// `orBelow`); nullopt when nothing of it is drawn.
std::optional<std::size_t> drawIndex(const std::vector<UiDrawItem>& list, const std::string& path,
                                     bool orBelow = false);

// The screen rectangle of every active collider's bounds under the object, as the main camera
// projects them.
std::vector<Rect> colliderRects(Engine& engine, const GameObject& root);

bool overlaps(const Rect& a, const Rect& b);

} // namespace sb::scenario
