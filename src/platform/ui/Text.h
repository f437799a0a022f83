#pragma once

#include "platform/ui/Graphic.h"

#include <string>

namespace sb {

enum class TextAlign { Left, Center, Right };

// A text label drawn inside the element's rectangle. Labels do not catch the pointer unless
// raycastTarget is set, so a caption never steals a press from its button.
class Text : public Graphic {
public:
    Text() { raycastTarget = false; }

    std::string text;
    int fontSize = 32; // canvas units
    std::string font = "DejaVuSans-Bold";
    TextAlign alignment = TextAlign::Center;
};

} // namespace sb
