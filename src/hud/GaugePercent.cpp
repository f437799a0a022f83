/*
 * Each frame prints the gauge's fill as a percentage rounded to the nearest integer, so 0.426
 * reads "43 %", replacing only changed text.
 */
#include "hud/GaugePercent.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/NumberFormat.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace sb {

void GaugePercent::onFrame() {
    const Image* g = gauge.get();
    Text* t = gameObject().getComponent<Text>();
    if (!g || !t) return;
    std::string text = formatInt(static_cast<long long>(std::floor(g->fillAmount() * 100.f + 0.5f))) + " %";
    if (t->text != text) t->text = std::move(text);
}

} // namespace sb
