#pragma once

#include "platform/ui/Graphic.h"

#include <string>

namespace sb {

enum class FillMethod { None, Horizontal, Vertical, Radial };

// A sprite drawn in the element's rectangle, tinted by the colour. With a fill method the
// image shows only the fraction fillAmount of itself (a gauge), from the fill origin: left
// for horizontal, bottom for vertical, top clockwise for radial.
class Image : public Graphic {
public:
    std::string sprite; // sprite name, resolved by the renderer ("" draws a plain rectangle)
    FillMethod fillMethod = FillMethod::None;

    // Kept within 0..1 whatever is written, also by content.
    float fillAmount() const;
    void setFillAmount(float amount);

    float fillAmount_ = 1.f; // as loaded; read through fillAmount()
};

} // namespace sb
