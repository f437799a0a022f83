/*
 * Flattens the live scene's canvases into a list of nodes and answers questions about the user
 * interface: its JSON form, how readable a text is, and where a press should land. collectUiTree
 * walks each root canvas depth first, then adds order and colour from the renderer's draw list and
 * the hit path from EventSystem. textContrast depends on those orders, so it needs nodes that have
 * been through collectUiTree. findPressTarget searches the world directly and shares only the path
 * and interactability helpers with the rest.
 */
#include "platform/ui/UiTree.h"

#include "platform/camera/Camera.h"
#include "platform/context/EngineContext.h"
#include "platform/scene/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/DrawList.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace sb {

namespace {

// The search starts at the parent, so a canvas does not find itself. collectUiTree drops nested
// canvases this way; their objects are already reached by the outer canvas's walk and would
// otherwise be listed twice.
bool hasCanvasAbove(const GameObject& go) {
    for (const Transform* t = go.transform().parent(); t; t = t->parent())
        if (t->gameObject().getComponent<Canvas>()) return true;
    return false;
}

bool isInteractable(const GameObject& go) {
    if (!go.activeInHierarchy()) return false;
    for (const Button* b : go.getComponents<Button>())
        if (b->isActiveAndEnabled() && b->interactable) return true;
    for (const Dropdown* d : go.getComponents<Dropdown>())
        if (d->isActiveAndEnabled() && d->interactable) return true;
    return false;
}

// Pushes the object before its children, which gives the parent-first order. The canvas path,
// sorting and canvasActive are handed down unchanged, so objects under a nested canvas still
// report the root canvas's values.
void walk(const GameObject& go, const std::string& canvas, int sorting, bool canvasActive,
          std::vector<UiNode>& out) {
    UiNode n;
    n.object = &go;
    n.path = objectPath(go);
    n.canvas = canvas;
    n.sorting = sorting;
    // canvasActive covers a canvas component that is disabled while its object stays active:
    // activeInHierarchy alone would call these nodes active.
    n.active = canvasActive && go.activeInHierarchy();
    if (const auto* rt = go.getComponent<RectTransform>()) n.rect = rt->screenRect();
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        const auto* g = dynamic_cast<const Graphic*>(&go.component(i));
        if (!g) continue;
        // A graphic that is neither Image nor Text leaves the kind at None, so the next graphic is
        // still considered and overwrites the colour.
        if (n.kind == UiNode::Kind::None) {
            n.color = g->color;
            if (const auto* img = dynamic_cast<const Image*>(g)) {
                n.kind = UiNode::Kind::Image;
                n.sprite = img->sprite;
                // The stored fill amount counts only with a fill method; without one the image is
                // whole, and fillsItsRect relies on seeing 1 here.
                n.fill = img->fillMethod == FillMethod::None ? 1.f : img->fillAmount();
            } else if (const auto* txt = dynamic_cast<const Text*>(g)) {
                n.kind = UiNode::Kind::Text;
                n.text = txt->text;
                const auto* c = go.getComponentInParent<Canvas>();
                // Font sizes are in canvas units, so size 32 under a scale factor of 0.5 is
                // reported as 16 pixels.
                n.fontSize = static_cast<float>(txt->fontSize) * (c ? c->scaleFactor() : 1.f);
            }
        }
        // Outside the kind check on purpose of the result: every graphic on the object can turn
        // this on, not just the one that set the kind.
        n.raycast = n.raycast || (n.active && g->raycastTarget && g->isActiveAndEnabled());
    }
    n.interactable = n.active && isInteractable(go);
    out.push_back(std::move(n));
    for (Transform* child : go.transform().children())
        walk(child->gameObject(), canvas, sorting, canvasActive, out);
}

nlohmann::json colorJson(Color c) {
    // Four decimals hide float noise: 0.1f widened to double is about 0.1000000015 and is written
    // as 0.1.
    auto r = [](float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; };
    return {r(c.r), r(c.g), r(c.b), r(c.a)};
}

// Undoes the sRGB curve for one channel, clamped to 0..1 first. A channel of 0.5 becomes about
// 0.214.
double linear(float channel) {
    const double c = std::clamp(static_cast<double>(channel), 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The shapes the renderer fills edge to edge; icons and dots leave most of their square open.
bool fillsItsRect(const UiNode& n) {
    static constexpr std::string_view kFilled[] = {"", "rounded", "band", "pill", "bar", "gauge", "gauge_bg"};
    return n.kind == UiNode::Kind::Image && n.fill >= 1.f &&
           std::find(std::begin(kFilled), std::end(kFilled), n.sprite) != std::end(kFilled);
}

// Blends top over a backdrop taken as opaque, whatever below.a says, so the result has alpha 1.
// White at alpha 0.5 over black gives 0.5 in each colour channel.
Color over(Color top, Color below) {
    const float a = std::clamp(top.a, 0.f, 1.f);
    return {top.r * a + below.r * (1.f - a), top.g * a + below.g * (1.f - a), top.b * a + below.b * (1.f - a),
            1.f};
}

// The walk begins at the object itself, so an object counts as under itself; null gives false.
bool isUnder(const GameObject* go, const GameObject& ancestor) {
    for (const Transform* t = go ? &go->transform() : nullptr; t; t = t->parent())
        if (&t->gameObject() == &ancestor) return true;
    return false;
}

// Path `p` ends with the names of `suffix` ("A/B" matches "Root/A/B", not "Root/XA/B").
bool pathEndsWith(const std::string& p, std::string_view suffix) {
    // The length test must come first: the sizes are unsigned, and the subtraction would wrap for
    // a suffix longer than the path.
    if (suffix.size() > p.size() || p.compare(p.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return suffix.size() == p.size() || p[p.size() - suffix.size() - 1] == '/';
}

} // namespace

std::string objectPath(const GameObject& go) {
    std::string path = go.name();
    for (const Transform* t = go.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

std::vector<UiNode> collectUiTree(EngineContext& engine) {
    std::vector<Canvas*> canvases;
    for (Canvas* c : engine.world().findObjectsOfType<Canvas>(true))
        if (!hasCanvasAbove(c->gameObject())) canvases.push_back(c);
    // Stable, so canvases with equal sortingOrder keep the order in which the world listed them.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    std::vector<UiNode> out;
    for (const Canvas* c : canvases)
        walk(c->gameObject(), objectPath(c->gameObject()), c->sortingOrder, c->isActiveAndEnabled(), out);

    // Draw order and drawn colours come from the renderer's own list, so the two always agree.
    const std::vector<UiDrawItem> drawn = collectUiDrawList(engine);
    // try_emplace keeps the earliest index, so an object with several draw items is placed by its
    // first. Objects absent from the list keep order -1 and the colour read during the walk.
    std::unordered_map<const GameObject*, std::size_t> first;
    for (std::size_t i = 0; i < drawn.size(); ++i)
        first.try_emplace(drawn[i].object, i);
    EventSystem& events = EventSystem::of(engine);
    for (UiNode& n : out) {
        if (auto it = first.find(n.object); it != first.end()) {
            n.order = static_cast<int>(it->second);
            n.color = drawn[it->second].color;
        }
        // Inactive nodes are not probed, so an empty hit means either an inactive node or a centre
        // where the raycast found nothing.
        if (n.active) {
            if (const GameObject* top = events.raycast(n.rect.center())) n.hit = objectPath(*top);
        }
    }
    return out;
}

std::string uiNodeJson(const UiNode& n) {
    // The ordered variant keeps keys in the order they are assigned below.
    nlohmann::ordered_json j;
    j["path"] = n.path;
    j["active"] = n.active;
    auto r = [](float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; };
    j["rect"] = {r(n.rect.x), r(n.rect.y), r(n.rect.width), r(n.rect.height)};
    j["kind"] = n.kind == UiNode::Kind::Image ? "image" : n.kind == UiNode::Kind::Text ? "text" : "none";
    j["color"] = colorJson(n.color);
    if (n.kind == UiNode::Kind::Image) {
        j["sprite"] = n.sprite;
        j["fill"] = r(n.fill);
    }
    if (n.kind == UiNode::Kind::Text) {
        j["text"] = n.text;
        j["font_size"] = r(n.fontSize);
    }
    j["raycast"] = n.raycast;
    j["interactable"] = n.interactable;
    j["order"] = n.order;
    j["canvas"] = n.canvas;
    j["sorting"] = n.sorting;
    j["hit"] = n.hit;
    // Indent -1 keeps the output on one line, and the replace handler substitutes invalid UTF-8 in
    // names or texts, where the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

double relativeLuminance(Color c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// Taking max and min makes the argument order irrelevant. Black and white give 1.05 / 0.05 = 21;
// equal colours give 1.
double contrastRatio(Color a, Color b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<TextContrast> textContrast(const std::vector<UiNode>& tree, const UiNode& text,
                                         std::optional<Color> backdrop) {
    if (text.kind != UiNode::Kind::Text || text.order < 0) return std::nullopt;
    const glm::vec2 p = text.rect.center();
    std::vector<const UiNode*> behind;
    for (const UiNode& n : tree)
        if (n.order >= 0 && n.order < text.order && fillsItsRect(n) && n.rect.contains(p))
            behind.push_back(&n);
    std::sort(behind.begin(), behind.end(),
              [](const UiNode* a, const UiNode* b) { return a->order < b->order; });
    TextContrast out;
    std::size_t from = 0;
    // Searching from the back finds the topmost opaque image; whatever lies below it cannot show
    // through.
    auto opaque =
        std::find_if(behind.rbegin(), behind.rend(), [](const UiNode* n) { return n->color.a >= 0.999f; });
    if (opaque != behind.rend()) {
        out.behind = (*opaque)->color;
        out.backdropPath = (*opaque)->path;
        // Turns the reverse iterator into the index just above the opaque image: with five entries
        // and the opaque one at index 2, rend minus opaque is 3.
        from = static_cast<std::size_t>(behind.rend() - opaque);
    } else if (backdrop) {
        out.behind = *backdrop;
    } else {
        return std::nullopt;
    }
    out.behind.a = 1.f;
    // Bottom to top, since each layer blends over the result of those beneath it.
    for (std::size_t i = from; i < behind.size(); ++i)
        out.behind = over(behind[i]->color, out.behind);
    out.text = over(text.color, out.behind);
    out.ratio = contrastRatio(out.text, out.behind);
    return out;
}

bool findPressTarget(EngineContext& engine, std::string_view nameOrPath, glm::vec2& screen,
                     std::string& error) {
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole string is the
    // name. Comparing it first avoids building a path for each object.
    const std::string_view name = nameOrPath.substr(nameOrPath.rfind('/') + 1);
    std::vector<GameObject*> found;
    const GameObject* inactive = nullptr;
    for (GameObject* root : engine.world().roots()) {
        root->forEachInHierarchy([&](GameObject& go) {
            if (go.name() != name || !pathEndsWith(objectPath(go), nameOrPath)) return;
            // Only active objects are candidates; the first inactive match is kept just to explain
            // a failure.
            if (go.activeInHierarchy()) {
                found.push_back(&go);
            } else if (!inactive) {
                inactive = &go;
            }
        });
    }
    if (found.empty()) {
        error = "nothing named '" + std::string(nameOrPath) + "' to press";
        if (inactive) error += " ('" + objectPath(*inactive) + "' is not active)";
        return false;
    }
    EventSystem& events = EventSystem::of(engine);
    auto uiRect = [](const GameObject& go) -> const RectTransform* {
        const auto* rt = go.getComponent<RectTransform>();
        return rt && rt->canvas() ? rt : nullptr;
    };
    std::vector<GameObject*> tappable;
    for (GameObject* go : found) {
        const RectTransform* rt = uiRect(*go);
        // The raycast may land on a child, such as a graphic inside the button, so a hit anywhere
        // in the object's subtree counts.
        if (rt && isInteractable(*go) && isUnder(events.raycast(rt->screenRect().center()), *go))
            tappable.push_back(go);
    }
    // With nothing tappable, all active matches stay in play, so a single disabled or covered
    // button still yields a position.
    const std::vector<GameObject*>& pick = tappable.empty() ? found : tappable;
    if (pick.size() > 1) {
        error = "'" + std::string(nameOrPath) + "' names " + std::to_string(pick.size()) +
                " objects; press one by its path:";
        for (std::size_t i = 0; i < pick.size() && i < 4; ++i)
            error += (i ? ", '" : " '") + objectPath(*pick[i]) + "'";
        if (pick.size() > 4) error += ", ...";
        return false;
    }
    GameObject& go = *pick.front();
    if (const RectTransform* rt = uiRect(go)) {
        screen = rt->screenRect().center();
        return true;
    }
    Camera* cam = Camera::main(engine);
    // A missing camera gets z = -1, so it fails the same test as a point behind the camera.
    const glm::vec3 p = cam ? cam->worldToScreenPoint(go.transform().position()) : glm::vec3(0.f, 0.f, -1.f);
    if (p.z <= 0.f) {
        error = "'" + objectPath(go) + "' is not in the main camera's view";
        return false;
    }
    screen = {p.x, p.y};
    return true;
}

} // namespace sb
