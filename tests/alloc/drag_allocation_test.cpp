// A finger dragging the knife across the stage, in the game as the runner builds it: after the
// first press, a frame of the drag allocates nothing on the heap, also the frames in which the
// knife meets the bag (the haptic impact's journal line, the new contact) and those while sand
// pours from a cut, and the frame after a tear opens (its stream's start). The frame a tear opens in
// is left out: copying the tear from its template, its emitter's buffers and trigger slots, its
// stream's listener and registers, the first tear's log line and its analytics event, and the
// activation walks over the new objects still allocate there.

#include "app/GameApp.h"
#include "app/Script.h"
#include "platform/haptics/Haptics.h"
#include "platform/particles/ParticleWorld.h"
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
    int contactFrames = 0;  // of those, frames in which the knife met the bag
    int tearFrames = 0;     // frames left out: a tear opened in them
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
    std::size_t emittersBefore = ParticleWorld::of(e).emitters().size();
    while (e.time().time < up + 0.1) {
        const double t = e.time().time;
        const long long before = static_cast<long long>(sb::test::allocationStats().count);
        app.frame(Engine::kHeadlessStep);
        const long long n = static_cast<long long>(sb::test::allocationStats().count) - before;
        const int impacts = Haptics::of(e).counts().rigidImpactRequests;
        // Each contact and each tear asks for a haptic impact; a tear's stream adds an emitter.
        const bool touched = impacts != impactsBefore;
        impactsBefore = impacts;
        const std::size_t emitters = ParticleWorld::of(e).emitters().size();
        const bool tore = emitters > emittersBefore;
        emittersBefore = emitters;
        if (t < down || t > up) continue;
        if (!pressed) {
            pressed = true; // the press makes what the drag reuses
        } else if (tore) {
            ++run.tearFrames;
        } else {
            ++run.dragFrames;
            if (touched) ++run.contactFrames;
            if (n > 0) allocating << " frame " << e.time().frameCount << ": " << n;
        }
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
        EXPECT_GT(run.contactFrames, 0) << "a frame in which the knife met the bag was checked";
        EXPECT_LE(run.tearFrames, 3);
        EXPECT_EQ(run.allocating, "") << "frames of the drag that allocated";
    }
}

} // namespace
