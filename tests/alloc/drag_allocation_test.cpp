// A finger dragging the knife across the stage, in the game as the runner builds it: after the
// first press, a frame of the drag allocates nothing on the heap, also while sand pours from a
// cut. What the knife's contact with the bag makes (the haptic impact's journal line, the new
// contact, the tear and its stream) allocates in the frame of the contact and the frame after.

#include "app/GameApp.h"
#include "app/Script.h"
#include "platform/haptics/Haptics.h"
#include "play/SandSpillParticleController.h"

#include "../support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

using namespace sb;

namespace {

struct DragRun {
    std::string allocating; // frames of the drag that allocated, with their counts
    int dragFrames = 0;     // frames checked
    int contactFrames = 0;  // frames left out: the knife met the bag in them or the one before
    std::size_t streams = 0;
};

// Plays a stored winning script (a drag down to the bag, a cut across it and back, the finger
// held while the sand pours) and checks each frame from the one after the press to the release.
DragRun playDrag(int level, const std::string& scriptName) {
    DragRun run;
    RunOptions o;
    o.headless = true;
    o.quiet = true;
    o.firstScene = "Main";
    o.adsProfile = "nofill";
    o.startLevel = level;
    GameApp app(o);
    std::string error;
    EXPECT_TRUE(app.boot(error)) << error;
    auto steps = loadScript(std::string(SANDBAG_TEST_DATA_DIR) + "/../scenario/scripts/" + scriptName, error);
    EXPECT_TRUE(steps) << error;
    if (!steps) return run;
    double down = -1.0, up = -1.0;
    for (const ScriptStep& s : *steps) {
        if (s.kind != ScriptStep::Kind::Pointer) continue;
        if (s.pointer == "down" && down < 0.0) down = s.at;
        if (s.pointer == "up") up = s.at;
    }
    EXPECT_GT(up, down);
    app.setScript(*steps);
    Engine& e = app.engine();
    std::ostringstream allocating;
    bool pressed = false;
    int impactsBefore = 0;
    bool touchedLastFrame = false;
    while (e.time().time < up + 0.1) {
        const double t = e.time().time;
        const long long before = static_cast<long long>(sb::test::allocationStats().count);
        app.frame(Engine::kHeadlessStep);
        const long long n = static_cast<long long>(sb::test::allocationStats().count) - before;
        const int impacts = Haptics::of(e).counts().rigidImpactRequests;
        const bool touched = impacts != impactsBefore;
        impactsBefore = impacts;
        if (t < down || t > up) continue;
        if (!pressed) {
            pressed = true; // the press makes what the drag reuses
        } else if (touched || touchedLastFrame) {
            ++run.contactFrames;
        } else {
            ++run.dragFrames;
            if (n > 0) allocating << " frame " << e.time().frameCount << ": " << n;
        }
        touchedLastFrame = touched;
    }
    run.allocating = allocating.str();
    run.streams = e.world().findObjectsOfType<SandSpillParticleController>().size();
    return run;
}

TEST(DragAllocations, FramesOfADragAndAPourAllocateNothing) {
    const struct {
        int level;
        const char* script;
    } cases[] = {
        {1, "level1_stage1_win.jsonl"}, {2, "level2_stage1_win.jsonl"}, {5, "level5_stage1_win.jsonl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const DragRun run = playDrag(c.level, c.script);
        EXPECT_GT(run.dragFrames, 20);
        EXPECT_GT(run.streams, 0u) << "the drag cut the bag";
        EXPECT_LE(run.contactFrames, 6);
        EXPECT_EQ(run.allocating, "") << "frames of the drag that allocated";
    }
}

} // namespace
