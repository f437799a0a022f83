/*
 * Searches an object tree by name and reads whole integers from text.
 */
#include "store/StoreUi.h"

#include <charconv>

namespace sb {

GameObject* findDescendant(GameObject& root, std::string_view name) {
    // Direct children come first, so a match here wins over a deeper one under an earlier sibling.
    for (std::size_t i = 0; i < root.transform().childCount(); ++i) {
        GameObject& child = root.transform().child(i).gameObject();
        if (child.name() == name) return &child;
    }
    for (std::size_t i = 0; i < root.transform().childCount(); ++i) {
        if (GameObject* found = findDescendant(root.transform().child(i).gameObject(), name)) return found;
    }
    return nullptr;
}

std::optional<int> parseDecimal(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops without an error at the first character that does not fit: "12a" gives 12
    // with ptr short of the end.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

} // namespace sb
