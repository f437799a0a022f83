#include "platform/ui/DrawList.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>

namespace sb {

namespace {

Color tinted(const Graphic& g) {
    Color c = g.color;
    for (const Button* b : g.gameObject().getComponents<Button>()) {
        if (b->image() != &g) continue;
        const Color t = b->tint();
        c = {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
    }
    return c;
}

void collect(const GameObject& go, float scale, std::vector<UiDrawItem>& out) {
    if (!go.activeInHierarchy()) return;
    const auto* rt = go.getComponent<RectTransform>();
    for (std::size_t i = 0; i < go.componentCount() && rt; ++i) {
        const Component& c = go.component(i);
        if (!c.isActiveAndEnabled()) continue;
        UiDrawItem item;
        item.object = &go;
        if (const auto* img = dynamic_cast<const Image*>(&c)) {
            item.kind = UiDrawItem::Kind::Image;
            item.sprite = img->sprite;
            item.fillMethod = img->fillMethod;
            item.fillAmount = img->fillAmount();
            item.color = tinted(*img);
        } else if (const auto* txt = dynamic_cast<const Text*>(&c)) {
            item.kind = UiDrawItem::Kind::Text;
            item.text = txt->text;
            item.fontSize = static_cast<float>(txt->fontSize) * scale;
            item.font = txt->font;
            item.alignment = txt->alignment;
            item.color = txt->color;
        } else {
            continue;
        }
        item.screen = rt->screenRect();
        out.push_back(std::move(item));
    }
    for (Transform* child : go.transform().children())
        collect(child->gameObject(), scale, out);
}

} // namespace

std::vector<UiDrawItem> collectUiDrawList(Engine& engine) {
    std::vector<Canvas*> canvases;
    for (Canvas* c : engine.world().findObjectsOfType<Canvas>()) {
        const Transform* parent = c->transform().parent();
        if (c->isActiveAndEnabled() && !(parent && parent->gameObject().getComponentInParent<Canvas>()))
            canvases.push_back(c);
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    std::vector<UiDrawItem> out;
    for (const Canvas* c : canvases)
        collect(c->gameObject(), c->scaleFactor(), out);
    return out;
}

} // namespace sb
