/*
 * Redraws a store page's indicators each frame from the position of its ZenkStoreScroll, keeping
 * no page index of its own. onFrame gets the index from current() and hands it to the dots, arrows
 * and title. The arrows work the other way, calling Scroll, and the new position shows up through
 * the same polling.
 */
#include "store/StorePageDots.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/time/Time.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace sb {

namespace {
// Inactive children are not counted: with A, a hidden B and C, index 1 gives C. An index past the
// last active child gives null.
GameObject* activePanel(const ZenkStoreScroll& s, int index) {
    const RectTransform* content = s.contentParent.get();
    if (!content) return nullptr;
    int i = 0;
    for (Transform* child : content->transform().children()) {
        if (!child->gameObject().activeSelf()) continue;
        if (i++ == index) return &child->gameObject();
    }
    return nullptr;
}
} // namespace

void StorePageDots::onStart() {
    startedAt_ = time().unscaledTime;
    CompRef<StorePageDots> self(this);
    // The buttons keep this listener, so it looks the component and its scroll up at each press
    // instead of holding raw pointers.
    auto snap = [self](bool backward) {
        StorePageDots* d = self.get();
        ZenkStoreScroll* s = d ? d->scroll.get() : nullptr;
        if (s) s->Scroll(backward);
    };
    if (Button* b = previous.get()) b->onClick.addListener([snap] { snap(true); });
    if (Button* b = next.get()) b->onClick.addListener([snap] { snap(false); });
}

int StorePageDots::current() const {
    const ZenkStoreScroll* s = scroll.get();
    if (!s || s->contentCount < 1 || s->referenceScreenWidth <= 0.f) return -1;
    // Content moves left as pages advance: at a width of 1000, content 1600 left of its rest
    // position gives 1.6, which rounds to panel 2. The clamp keeps an overscroll on the first or
    // last panel.
    const float j = std::round((s->defaultPosX - s->contentX()) / s->referenceScreenWidth);
    return std::clamp(static_cast<int>(j), 0, s->contentCount - 1);
}

void StorePageDots::onFrame() {
    const ZenkStoreScroll* s = scroll.get();
    const int count = s ? s->contentCount : 0;
    const int shown = current();
    layoutDots(count, shown);
    const bool settled = time().unscaledTime - startedAt_ > ZenkStoreScroll::kSettleSeconds;
    if (Button* b = previous.get()) b->gameObject().setActive(settled && shown > 0);
    if (Button* b = next.get()) b->gameObject().setActive(settled && shown >= 0 && shown < count - 1);
    if (Text* t = title.get()) {
        const GameObject* panel = s && shown >= 0 ? activePanel(*s, shown) : nullptr;
        std::string name = panel ? panel->name() : std::string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (t->text != name) t->text = name;
    }
}

void StorePageDots::layoutDots(int count, int shown) {
    RectTransform* row = dots.get();
    if (!row || row->transform().childCount() == 0) return;
    Transform& parent = row->transform();
    // A single panel needs no dots.
    const int wanted = count > 1 ? count : 0;
    // Dots are added but never removed; surplus ones are switched off below and reused if the
    // count grows.
    while (static_cast<int>(parent.childCount()) < wanted)
        world().instantiateCopy(parent.child(0).gameObject(), &parent);
    for (std::size_t i = 0; i < parent.childCount(); ++i) {
        GameObject& dot = parent.child(i).gameObject();
        const int k = static_cast<int>(i);
        const bool on = k < wanted;
        if (dot.activeSelf() != on) dot.setActive(on);
        if (!on) continue;
        // Centred on the row: 4 dots at spacing 28 sit at -42, -14, 14 and 42.
        if (auto* rt = dot.getComponent<RectTransform>())
            rt->anchoredPosition.x =
                (static_cast<float>(k) - static_cast<float>(wanted - 1) / 2.f) * dotSpacing;
        if (auto* img = dot.getComponent<Image>()) img->color = k == shown ? currentColor : dotColor;
    }
}

} // namespace sb
