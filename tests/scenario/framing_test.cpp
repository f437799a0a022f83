#include "ScenarioFixture.h"

#include "core/LevelManager.h"
#include "platform/camera/Camera.h"
#include "platform/physics/BoxCollider.h"
#include "play/BucketController.h"
#include "play/movers/BucketMovement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace sb;
using namespace sb::scenario;

namespace {

// Every stage of every level as it opens on the 540x960 reference screen: each standing bucket's
// box lies within the screen's width, so no bucket is cut off at an edge. (Travelling buckets
// are left out: level26_a's starts 7 px past the right edge and comes in as it moves.)
TEST(StageFraming, EveryBucketIsInsideTheScreen) {
    Scenario s("nofill");
    s.runFor(0.5);
    auto* lm = find<LevelManager>(s);
    ASSERT_NE(lm, nullptr);
    for (int level = 1; level <= 30; ++level) {
        lm->LoadLevel(level, nullptr, false);
        const int stages = lm->ActiveLevelConfig ? static_cast<int>(lm->ActiveLevelConfig->Stages.size()) : 0;
        for (int stage = 0; stage < stages; ++stage) {
            if (stage > 0) lm->LoadStage(stage, nullptr, false);
            s.runFor(0.75);
            const Camera* cam = Camera::main(s.engine());
            ASSERT_NE(cam, nullptr);
            for (const BucketController* b : s.engine().world().findObjectsOfType<BucketController>()) {
                const auto* box = b->gameObject().getComponent<BoxCollider>();
                if (!box || b->gameObject().getComponent<BucketMovement>()) continue;
                const OrientedBox w = box->worldBox();
                float lo = 1e9f, hi = -1e9f;
                for (float sx : {-1.f, 1.f})
                    for (float sy : {-1.f, 1.f})
                        for (float sz : {-1.f, 1.f}) {
                            const glm::vec3 p = w.center + w.axis[0] * sx + w.axis[1] * sy + w.axis[2] * sz;
                            const float x = cam->worldToScreenPoint(p).x;
                            lo = std::min(lo, x);
                            hi = std::max(hi, x);
                        }
                EXPECT_TRUE(lo >= 0.f && hi <= 540.f)
                    << "level " << level << " stage " << stage + 1 << ": " << b->gameObject().name()
                    << " spans x " << lo << " to " << hi;
            }
        }
    }
}

} // namespace
