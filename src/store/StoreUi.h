#pragma once

#include "platform/scene/GameObject.h"

#include <optional>
#include <string_view>

namespace sb {

// The first object named `name` below `root` (depth first, inactive ones included); null when
// there is none. The store finds the named parts of holders and buttons this way, wherever the
// designers nested them.
GameObject* findDescendant(GameObject& root, std::string_view name);

template <class T>
T* componentInDescendant(GameObject& root, std::string_view name) {
    GameObject* go = findDescendant(root, name);
    return go ? go->getComponent<T>() : nullptr;
}

// A whole decimal integer, or nothing.
std::optional<int> parseDecimal(std::string_view text);

} // namespace sb
