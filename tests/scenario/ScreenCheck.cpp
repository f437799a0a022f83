#include "ScreenCheck.h"

#include "platform/camera/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/scene/GameObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sb::scenario {

namespace {

double channel(float c) {
    const double v = c;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(Color c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double ratio(Color a, Color b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color over(Color below, Color above) {
    const float a = above.a;
    return {below.r * (1.f - a) + above.r * a, below.g * (1.f - a) + above.g * a,
            below.b * (1.f - a) + above.b * a, 1.f};
}

// Shapes the renderer fills edge to edge; icons leave most of their rectangle clear.
bool filledShape(const UiDrawItem& item) {
    static const char* kFilled[] = {"", "rounded", "band", "pill", "dot", "gauge", "gauge_bg", "bar"};
    if (item.kind != UiDrawItem::Kind::Image) return false;
    if (item.fillMethod != FillMethod::None && item.fillAmount < 1.f) return false;
    return std::any_of(std::begin(kFilled), std::end(kFilled),
                       [&](const char* s) { return item.sprite == s; });
}

} // namespace

std::string pathOf(const GameObject& go) {
    std::string path = go.name();
    for (const Transform* t = go.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

std::optional<std::size_t> drawIndex(const std::vector<UiDrawItem>& list, const std::string& path,
                                     bool orBelow) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string p = pathOf(*list[i].object);
        if (p == path || (orBelow && p.rfind(path + "/", 0) == 0)) return i;
    }
    return std::nullopt;
}

double contrastBehind(const std::vector<UiDrawItem>& list, std::size_t text, Color backdrop) {
    const UiDrawItem& t = list.at(text);
    const glm::vec2 centre{t.screen.x + t.screen.width / 2.f, t.screen.y + t.screen.height / 2.f};
    Color behind = backdrop;
    for (std::size_t i = 0; i < text; ++i) {
        if (filledShape(list[i]) && list[i].screen.contains(centre)) behind = over(behind, list[i].color);
    }
    return ratio(over(behind, t.color), behind);
}

double contrastOverSky(const std::vector<UiDrawItem>& list, std::size_t text) {
    return std::min(contrastBehind(list, text, kSkyTop), contrastBehind(list, text, kSkyBottom));
}

std::vector<Rect> colliderRects(Engine& engine, const GameObject& root) {
    std::vector<Rect> out;
    const Camera* cam = Camera::main(engine);
    if (!cam) return out;
    for (const Collider* c : root.getComponentsInChildren<Collider>(false)) {
        if (!c->isActiveAndEnabled()) continue;
        const Bounds b = c->bounds();
        float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
        for (int k = 0; k < 8; ++k) {
            const glm::vec3 corner{k & 1 ? b.max().x : b.min().x, k & 2 ? b.max().y : b.min().y,
                                   k & 4 ? b.max().z : b.min().z};
            const glm::vec3 s = cam->worldToScreenPoint(corner);
            x0 = std::min(x0, s.x);
            x1 = std::max(x1, s.x);
            y0 = std::min(y0, s.y);
            y1 = std::max(y1, s.y);
        }
        out.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return out;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace sb::scenario
