#include "ScenarioFixture.h"

#include "core/LevelManager.h"
#include "platform/camera/Camera.h"
#include "platform/input/Screen.h"
#include "platform/physics/BoxCollider.h"
#include "play/BucketController.h"
#include "play/movers/BucketMovement.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace sb;
using namespace sb::scenario;

namespace {

// Screen x span of a box on the reference screen, moved by `offset`.
std::pair<float, float> screenSpan(const Camera& cam, const OrientedBox& w, glm::vec3 offset) {
    float lo = 1e9f, hi = -1e9f;
    for (float sx : {-1.f, 1.f})
        for (float sy : {-1.f, 1.f})
            for (float sz : {-1.f, 1.f}) {
                const glm::vec3 p = w.center + offset + w.axis[0] * sx + w.axis[1] * sy + w.axis[2] * sz;
                const float x = cam.worldToScreenPoint(p).x;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

// Every stage of every level as it opens on the 540x960 reference screen and on two tall phones
// (where the camera may show the stage larger): each bucket's box lies within the screen's
// width, so no bucket is cut off at an edge. A travelling bucket is checked
// where it starts and wherever it turns on its x list: it heads for a waypoint until it is
// within WPradius of it, so it turns that far short of the waypoint, on the line from where it
// came (the start or the waypoint before), or at once when it is already that close.
TEST(StageFraming, EveryBucketIsInsideTheScreen) {
    Scenario s("nofill");
    s.runFor(0.5);
    auto* lm = find<LevelManager>(s);
    ASSERT_NE(lm, nullptr);
    int waypointsChecked = 0, shownLarger = 0;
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
                        const auto [lo, hi] = screenSpan(*cam, w, at - start);
                        EXPECT_TRUE(lo >= 0.f && hi <= size.x)
                            << size.x << "x" << size.y << " level " << level << " stage " << stage + 1 << ": "
                            << b->gameObject().name() << " " << place << " spans x " << lo << " to " << hi;
                    }
                }
            }
        }
    // The moving buckets' lists were read at all (levels 26, 27 and 29 have one).
    EXPECT_GT(waypointsChecked, 0);
    // Some stages leave room at their sides, and a tall phone shows them larger.
    EXPECT_GT(shownLarger, 0);
}

} // namespace
