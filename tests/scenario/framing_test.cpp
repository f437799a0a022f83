#include "ScenarioFixture.h"

#include "core/LevelManager.h"
#include "core/TagName.h"
#include "platform/camera/Camera.h"
#include "platform/input/Screen.h"
#include "platform/physics/BoxCollider.h"
#include "play/BucketController.h"
#include "play/movers/BucketMovement.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace sb;
using namespace sb::scenario;

namespace {

// Screen x span of a box, moved by `offset`, and its lowest screen y.
struct Span {
    float lo = 1e9f, hi = -1e9f, bottom = 1e9f;
};
Span screenSpan(const Camera& cam, const OrientedBox& w, glm::vec3 offset) {
    Span span;
    for (float sx : {-1.f, 1.f})
        for (float sy : {-1.f, 1.f})
            for (float sz : {-1.f, 1.f}) {
                const glm::vec3 p = w.center + offset + w.axis[0] * sx + w.axis[1] * sy + w.axis[2] * sz;
                const glm::vec3 at = cam.worldToScreenPoint(p);
                span.lo = std::min(span.lo, at.x);
                span.hi = std::max(span.hi, at.x);
                span.bottom = std::min(span.bottom, at.y);
            }
    return span;
}

// Every stage of every level as it opens on the 540x960 reference screen and on two tall phones
// (where the camera may show the stage larger and lower): each bucket's box lies within the
// screen's width, so no bucket is cut off at an edge, and above the HUD's bottom band (160
// reference pixels at the screen's width scale), so none sinks behind the gauges; the ground
// line stands as high above the bottom edge as on the reference screen, so a tall phone shows
// no more ground than the reference but more sky. A travelling bucket is checked
// where it starts and wherever it turns on its x list: it heads for a waypoint until it is
// within WPradius of it, so it turns that far short of the waypoint, on the line from where it
// came (the start or the waypoint before), or at once when it is already that close.
TEST(StageFraming, EveryBucketIsInsideTheScreen) {
    Scenario s("nofill");
    s.runFor(0.5);
    auto* lm = find<LevelManager>(s);
    ASSERT_NE(lm, nullptr);
    int waypointsChecked = 0, shownLarger = 0, groundsChecked = 0;
    std::map<std::pair<int, int>, float> groundLine; // at the reference size, per level and stage
    Screen& screen = Screen::of(s.engine());
    for (const glm::vec2 size : {glm::vec2(540, 960), glm::vec2(1080, 2340), glm::vec2(1170, 2532)})
        for (int level = 1; level <= 30; ++level) {
            screen.width = size.x;
            screen.height = size.y;
            lm->LoadLevel(level, nullptr, false);
            const int stages =
                lm->ActiveLevelConfig ? static_cast<int>(lm->ActiveLevelConfig->Stages.size()) : 0;
            for (int stage = 0; stage < stages; ++stage) {
                if (stage > 0) lm->LoadStage(stage, nullptr, false);
                s.runFor(0.75);
                const Camera* cam = Camera::main(s.engine());
                ASSERT_NE(cam, nullptr);
                if (size.x > 540.f && cam->keepWidth < 0.99f) ++shownLarger;
                const float band = 160.f * size.x / 540.f;
                // The ground's top at the stage's middle and depth.
                float top = -1e9f;
                glm::vec3 mid{0.f};
                for (const GameObject* g : s.engine().world().findGameObjectsWithTag(TagName::Ground)) {
                    const auto* box = g->getComponent<BoxCollider>();
                    if (!box || !g->activeInHierarchy()) continue;
                    const OrientedBox b = box->worldBox();
                    top = std::max(top, b.center.y + std::abs(b.axis[0].y) + std::abs(b.axis[1].y) +
                                            std::abs(b.axis[2].y));
                    mid = lm->activeStageObject ? lm->activeStageObject->transform().position()
                                                : glm::vec3(0.f);
                }
                if (top > -1e8f) {
                    const float y = cam->worldToScreenPoint({mid.x, top, mid.z}).y;
                    const std::pair key{level, stage};
                    if (size.x == 540.f) {
                        groundLine[key] = y;
                    } else if (groundLine.count(key)) {
                        EXPECT_NEAR(y, groundLine[key] * size.x / 540.f, 1.f)
                            << size.x << "x" << size.y << " level " << level << " stage " << stage + 1;
                        ++groundsChecked;
                    }
                }
                for (const BucketController* b : s.engine().world().findObjectsOfType<BucketController>()) {
                    const auto* box = b->gameObject().getComponent<BoxCollider>();
                    if (!box) continue;
                    const OrientedBox w = box->worldBox();
                    const glm::vec3 start = b->gameObject().transform().position();
                    std::vector<std::pair<std::string, glm::vec3>> places{{"where it stands", start}};
                    const auto* mover = b->gameObject().getComponent<BucketMovement>();
                    if (mover && mover->xDuzlemindeHareket) {
                        const auto& list = mover->XwayPoints;
                        for (std::size_t i = 0; i < list.size(); ++i) {
                            ASSERT_TRUE(list[i] && list[(i + list.size() - 1) % list.size()])
                                << "level " << level << " stage " << stage + 1 << ": a waypoint is missing";
                            const glm::vec3 wp = list[i]->transform().position();
                            for (const glm::vec3 from :
                                 {start, list[(i + list.size() - 1) % list.size()]->transform().position()}) {
                                const float d = glm::distance(from, wp);
                                const glm::vec3 turn =
                                    d <= mover->WPradius ? from : wp + (from - wp) * (mover->WPradius / d);
                                places.emplace_back("turning at waypoint " + list[i]->name(), turn);
                                ++waypointsChecked;
                            }
                        }
                    }
                    for (const auto& [place, at] : places) {
                        const Span span = screenSpan(*cam, w, at - start);
                        EXPECT_TRUE(span.lo >= 0.f && span.hi <= size.x && span.bottom >= band)
                            << size.x << "x" << size.y << " level " << level << " stage " << stage + 1 << ": "
                            << b->gameObject().name() << " " << place << " spans x " << span.lo << " to "
                            << span.hi << ", its bottom at y " << span.bottom << " (the band's top at "
                            << band << ")";
                    }
                }
            }
        }
    EXPECT_GT(groundsChecked, 0);
    // The moving buckets' lists were read at all (levels 26, 27 and 29 have one).
    EXPECT_GT(waypointsChecked, 0);
    // Some stages leave room at their sides, and a tall phone shows them larger.
    EXPECT_GT(shownLarger, 0);
}

} // namespace
