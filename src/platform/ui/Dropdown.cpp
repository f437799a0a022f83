/*
 * Holds the chosen index, keeps it within the options, and mirrors it into the caption. Changes
 * pass through setValueWithoutNotify, and setValue adds the event.
 */
#include "platform/ui/Dropdown.h"

#include <algorithm>

namespace sb {

int Dropdown::clampToOptions(int v) const {
    // With no options the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (options.empty()) return 0;
    return std::clamp(v, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::setValueWithoutNotify(int v) {
    value_ = clampToOptions(v);
    refreshShownValue();
}

void Dropdown::setValue(int v) {
    const int before = value_;
    setValueWithoutNotify(v);
    // Compared after clamping: with three options and value 2, setValue(9) ends at 2 again and
    // raises nothing.
    if (value_ != before) onValueChanged.invoke(engine(), value_);
}

void Dropdown::addOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts)
        options.push_back({t, {}});
    refreshShownValue();
}

void Dropdown::clearOptions() {
    options.clear();
    value_ = 0;
    refreshShownValue();
}

void Dropdown::refreshShownValue() {
    // options is public and may have shrunk since the value was set.
    value_ = clampToOptions(value_);
    if (Text* t = captionText.get()) {
        t->text = options.empty() ? std::string() : options[static_cast<std::size_t>(value_)].text;
    }
}

void Dropdown::select(int i) {
    // The list closes even when the index is out of range.
    expanded_ = false;
    if (i < 0 || i >= static_cast<int>(options.size())) return;
    setValue(i);
}

void Dropdown::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    expanded_ = !expanded_;
}

} // namespace sb
