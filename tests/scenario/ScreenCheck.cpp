/*
 * Answers screen-layout questions from live engine state: where an object first appears in the UI
 * draw list, and which screen rectangles a stage object's colliders cover, ready for a pairwise
 * overlap test.
 */
#include "ScreenCheck.h"

#include "platform/camera/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/UiTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sb::scenario {

std::optional<std::size_t> drawIndex(const std::vector<UiDrawItem>& list, const std::string& path,
                                     bool orBelow) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string p = objectPath(*list[i].object);
        // The added slash keeps siblings out: for "A/Card", "A/Card/Icon" matches and "A/Card2"
        // does not.
        if (p == path || (orBelow && p.rfind(path + "/", 0) == 0)) return i;
    }
    return std::nullopt;
}

std::vector<Rect> colliderRects(Engine& engine, const GameObject& root) {
    std::vector<Rect> out;
    const Camera* cam = Camera::main(engine);
    // Without a main camera the result is empty, just as for an object with no active colliders.
    if (!cam) return out;
    for (const Collider* c : root.getComponentsInChildren<Collider>(false)) {
        if (!c->isActiveAndEnabled()) continue;
        const Bounds b = c->bounds();
        float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
        // Bits of k pick max or min per axis: k = 5 is max x, min y, max z.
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

// Strict comparisons: rectangles sharing only an edge, such as x 0..10 and 10..20, don't overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace sb::scenario
