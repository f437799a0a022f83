#pragma once

#include "platform/scene/Ref.h"
#include "platform/ui/BindableEvent.h"
#include "platform/ui/Text.h"

#include <string>
#include <vector>

namespace sb {

struct DropdownOption {
    std::string text;
    std::string sprite;
};

// A choice among options. A click opens or closes the option list; choosing sets the value.
// The value always names an option (or is 0 with none); changing it updates the caption and
// raises onValueChanged with the new value.
class Dropdown : public Component {
public:
    std::vector<DropdownOption> options;
    CompRef<Text> captionText;
    bool interactable = true;
    BindableEvent<int> onValueChanged;

    int value() const { return value_; }
    void setValue(int v);
    void setValueWithoutNotify(int v);
    void addOptions(const std::vector<std::string>& texts);
    void clearOptions();
    void refreshShownValue();
    bool isExpanded() const { return expanded_; }
    // Picks option i from the open list and closes it.
    void select(int i);

    void click();
    void onStart() override { refreshShownValue(); }

    int value_ = 0; // as loaded; read through value()

private:
    int clampToOptions(int v) const;
    bool expanded_ = false;
};

} // namespace sb
