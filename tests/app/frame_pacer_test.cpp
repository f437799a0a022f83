#include "app/FramePacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace sb;

namespace {

// A window loop on a fake clock: each frame works `work(i)` seconds, then swaps; a swap with
// vsync waits for the next refresh of the display. Sleeps overshoot by half a millisecond, as
// a loaded machine's do. Returns the frames per second over `frames` frames after a warm-up.
struct Loop {
    double refresh = 0.0; // display refresh interval when vsync is honoured; 0: the swap returns at once
    std::function<double(int)> work = [](int) { return 0.001; };
    FramePacer pacer;
    double now = 0.0;
    int frame = 0;

    double run(int frames) {
        const double start = now;
        for (int i = 0; i < frames; ++i, ++frame) {
            now += work(frame);
            if (refresh > 0.0) now = (std::floor(now / refresh) + 1.0) * refresh;
            const double wait = pacer.afterSwap(60, now);
            EXPECT_GE(wait, 0.0);
            if (wait > 0.0) now += wait + 0.0005;
        }
        return frames / (now - start);
    }
};

TEST(FramePacer, SleepsToTheTargetWhenTheSwapDoesNotWait) {
    Loop loop;
    loop.run(30);
    EXPECT_NEAR(loop.run(600), 60.0, 0.5); // uncapped this loop would run at 1000 fps
}

TEST(FramePacer, KeepsTheTargetWithVsyncAtAnyRefreshRate) {
    for (const double hz : {60.0, 75.0, 144.0}) {
        Loop loop;
        loop.refresh = 1.0 / hz;
        loop.run(30);
        // A sleep of the rest of each frame on top of a 75 Hz vsync would make 37.5 fps.
        EXPECT_NEAR(loop.run(600), 60.0, 0.5) << hz;
    }
    // At 60 Hz the swap does the waiting.
    Loop vsync;
    vsync.refresh = 1.0 / 60.0;
    vsync.run(630);
    EXPECT_LT(vsync.pacer.framesWaited(), 30);
}

TEST(FramePacer, SlowFramesRunAsTheyCanAndNoBurstFollows) {
    Loop loop;
    loop.work = [](int i) { return i >= 30 && i < 60 ? 0.05 : 0.001; };
    loop.run(30);
    EXPECT_NEAR(loop.run(30), 20.0, 0.1) << "no sleep while frames take longer than the budget";
    // Right after the slow stretch the loop goes back to 60, not faster to make up for it.
    EXPECT_NEAR(loop.run(60), 60.0, 1.0);
}

} // namespace
