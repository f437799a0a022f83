#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "store/ZenkStoreScroll.h"

namespace sb {

// What a store page tells the player about its panels: one dot per panel with the shown one
// filled, the shown panel's name as a title, and arrows to the previous and the next panel
// (each hidden at its end, where a snap would leave the panels behind). The arrows show once the
// page has settled: a snap running when the page reads its rest position again would shift every
// panel's rest position for good.
class StorePageDots : public Component {
public:
    CompRef<ZenkStoreScroll> scroll;
    CompRef<RectTransform> dots; // its first child is the dot that is copied per panel
    CompRef<Button> previous;
    CompRef<Button> next;
    CompRef<Text> title;
    float dotSpacing = 28.f;
    Color dotColor = Color::rgb(0xB0BEC5);
    Color currentColor = Color::rgb(0x263238);

    void onStart() override;
    void onFrame() override;

    // The panel that fills the page now (from 0, counting active panels), or -1 without any.
    int current() const;

private:
    void layoutDots(int count, int shown);

    double startedAt_ = 0.0;
};

} // namespace sb
