/*
 * Clamps the fill fraction to 0..1 on both write and read, with NaN counted as 0.
 */
#include "platform/ui/Image.h"

#include "platform/util/MathUtil.h"

#include <cmath>

namespace sb {

namespace {
float clampFill(float v) {
    return std::isnan(v) ? 0.f : math::clamp01(v);
}
} // namespace

float Image::fillAmount() const {
    return clampFill(fillAmount_);
}

void Image::setFillAmount(float amount) {
    fillAmount_ = clampFill(amount);
}

} // namespace sb
