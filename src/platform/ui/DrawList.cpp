/*
 * Flattens the active canvases into a list of images and texts in drawing order. It finds the root
 * canvases, sorts them by sortingOrder, then walks each tree parent first, so later items cover
 * earlier ones. Items are overwritten in place from one collection to the next, with size_ marking
 * how many are current.
 */
#include "platform/ui/DrawList.h"

#include "platform/context/EngineContext.h"
#include "platform/scene/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>

namespace sb {

namespace {

Color tinted(const Graphic& g) {
    // The tint is multiplied in per channel: a red of 0.5 under a pressed tint of 0.78 is drawn as
    // 0.39. A graphic that is not the image of a button on its own object keeps its colour.
    Color c = g.color;
    const GameObject& go = g.gameObject();
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        const auto* b = dynamic_cast<const Button*>(&go.component(i));
        if (!b || b->image() != &g) continue;
        const Color t = b->tint();
        c = {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
    }
    return c;
}

// The next item to fill: a kept one (its strings keep their storage) or a new one.
UiDrawItem& next(std::vector<UiDrawItem>& items, std::size_t& size) {
    // Items past size are leftovers of an earlier, longer list. The returned reference holds until
    // the next call, which may reallocate.
    if (size == items.size()) items.emplace_back();
    return items[size++];
}

// Collecting changes no hierarchy, so the walk goes over the child lists in place.
void collect(const GameObject& go, float scale, std::vector<UiDrawItem>& items, std::size_t& size) {
    // An inactive object hides its whole subtree.
    if (!go.activeInHierarchy()) return;
    const auto* rt = go.getComponent<RectTransform>();
    // Without a RectTransform there is no place to draw, so the object's own graphics are skipped
    // while its children are still walked.
    for (std::size_t i = 0; i < go.componentCount() && rt; ++i) {
        const Component& c = go.component(i);
        if (!c.isActiveAndEnabled()) continue;
        const auto* img = dynamic_cast<const Image*>(&c);
        const auto* txt = img ? nullptr : dynamic_cast<const Text*>(&c);
        if (!img && !txt) continue;
        UiDrawItem& item = next(items, size);
        item.object = &go;
        if (img) {
            item.kind = UiDrawItem::Kind::Image;
            item.sprite = img->sprite;
            item.fillMethod = img->fillMethod;
            item.fillAmount = img->fillAmount();
            item.color = tinted(*img);
            // The item may have held a text last time, so the fields of the other kind are reset;
            // the text branch does the same for the image fields.
            item.text.clear();
            item.font.clear();
            item.fontSize = 0.f;
            item.alignment = TextAlign::Center;
        } else {
            item.kind = UiDrawItem::Kind::Text;
            item.text = txt->text;
            // A font size of 20 on a canvas at scale 2 becomes 40 pixels.
            item.fontSize = static_cast<float>(txt->fontSize) * scale;
            item.font = txt->font;
            item.alignment = txt->alignment;
            item.color = txt->color;
            item.sprite.clear();
            item.fillMethod = FillMethod::None;
            item.fillAmount = 1.f;
        }
        item.screen = rt->screenRect();
    }
    const Transform& t = go.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
        collect(t.child(i).gameObject(), scale, items, size);
}

void findCanvases(const GameObject& go, std::vector<const Canvas*>& out) {
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        const auto* c = dynamic_cast<const Canvas*>(&go.component(i));
        if (!c || !c->isActiveAndEnabled()) continue;
        // The search starts at the parent so that the canvas does not find itself. A nested canvas
        // is drawn within its root's walk, so its own sortingOrder plays no part.
        const Transform* parent = c->transform().parent();
        if (!(parent && parent->gameObject().getComponentInParent<Canvas>())) out.push_back(c);
    }
    const Transform& t = go.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
        findCanvases(t.child(i).gameObject(), out);
}

} // namespace

void UiDrawList::collect(EngineContext& engine) {
    canvases_.clear();
    World& world = engine.world();
    for (std::size_t i = 0; i < world.rootCount(); ++i)
        findCanvases(world.root(i), canvases_);
    // Back to front by sorting order, canvases of equal order in the order found. An insertion
    // sort in place: std::stable_sort takes a temporary buffer from the heap on every call, and
    // there are only a few canvases.
    for (std::size_t i = 1; i < canvases_.size(); ++i) {
        const Canvas* c = canvases_[i];
        std::size_t j = i;
        // The strict comparison keeps equal orders as found: with 0, 5, 0 the last canvas moves
        // past the 5 and stops behind the first 0.
        for (; j > 0 && canvases_[j - 1]->sortingOrder > c->sortingOrder; --j)
            canvases_[j] = canvases_[j - 1];
        canvases_[j] = c;
    }
    // Only the count is reset; clearing items_ would throw away the strings' storage.
    size_ = 0;
    for (const Canvas* c : canvases_)
        ::sb::collect(c->gameObject(), c->scaleFactor(), items_, size_);
}

std::vector<UiDrawItem> collectUiDrawList(EngineContext& engine) {
    UiDrawList list;
    list.collect(engine);
    // The items are copied out, because the span points into the local list.
    return {list.items().begin(), list.items().end()};
}

} // namespace sb
