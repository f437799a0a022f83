#include "ScenarioFixture.h"

#include "core/LevelManager.h"
#include "hud/ControlGating.h"
#include "hud/UIManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace sb;
using namespace sb::scenario;

// The start of play on a stage as the shipped game runs it: the camera move that reports the
// stage ready, the tutorial overlays and the touch hints, and the fail suppression after a win.

namespace {

Cut stab(double at, float y) {
    return Cut{at, {{3.2f, 3.f}, {3.2f, y}, {2.1f, y}, {3.2f, y}}};
}

void touch(Scenario& s) {
    s.engine().input().push({PointerPhase::Down, 0, {270.f, 300.f}});
    s.engine().input().push({PointerPhase::Up, 0, {270.f, 300.f}});
    s.runFor(0.05);
}

// Whether the newest stage's object at `name` (a direct child of the stage) is active.
bool stageChildActive(Scenario& s, const char* name) {
    const auto* lm = find<LevelManager>(s);
    const GameObject* stage = lm ? lm->activeStageObject.get() : nullptr;
    const Transform* t = stage ? stage->transform().find(name) : nullptr;
    return t && t->gameObject().activeInHierarchy();
}

void winStage(Scenario& s) {
    s.play({stab(now(s) + 0.2, 2.2f)});
    ASSERT_TRUE(s.runUntil(EventName::LevelCompleted, 8.0));
    s.runFor(0.3);
}

TEST(StageStart, EachLoadMovesTheCameraToTheStageAndReportsItReadyTwice) {
    Scenario s;
    s.runFor(0.5);
    const GameObject* cam = s.engine().world().find("Main Camera");
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->transform().position().x, 1.44f);
    // The first load happens before the level manager listens: one answer, to the move's end.
    EXPECT_EQ(s.count(EventName::CameraMoveFinish), 1);

    for (int load = 0; load < 2; ++load) {
        const int before = s.count(EventName::CameraMoveFinish);
        find<LevelManager>(s)->Restart();
        s.runFor(0.2);
        EXPECT_EQ(s.count(EventName::CameraMoveFinish) - before, 2) << load;
        EXPECT_FLOAT_EQ(cam->transform().position().x, 1.44f); // every stage sits at the origin
    }
    // The buckets wait for the camera: they are enabled by its report.
    winStage(s);
}

TEST(StageStart, TheTutorialsShowUntilTheFirstTouchAndStayHiddenOnceTouched) {
    Scenario s;
    s.runFor(0.5);
    EXPECT_TRUE(stageChildActive(s, "Tutorial1"));
    touch(s);
    EXPECT_FALSE(stageChildActive(s, "Tutorial1"));
    EXPECT_EQ(s.storedInt("Tutorial1"), 1);
    find<LevelManager>(s)->Restart(); // a new overlay of the same stage
    s.runFor(0.3);
    EXPECT_FALSE(stageChildActive(s, "Tutorial1"));
    touch(s); // a hidden overlay still counts the touch; only zero or not matters
    EXPECT_FALSE(stageChildActive(s, "Tutorial1"));
    EXPECT_EQ(s.storedInt("Tutorial1"), 2);

    // The second overlay has its own key: level 8 shows it although the first one is done.
    find<LevelManager>(s)->LoadLevel(8, nullptr, false);
    s.runFor(0.3);
    EXPECT_TRUE(stageChildActive(s, "Tutorial3"));
    touch(s);
    EXPECT_FALSE(stageChildActive(s, "Tutorial3"));
    EXPECT_EQ(s.storedInt("Tutorial3"), 1);
}

// Two runs of the game on one data folder: the first overlay is touched in the first run and
// stays hidden in the second.
TEST(StageStart, ATouchedTutorialStaysHiddenAfterARestart) {
    namespace fs = std::filesystem;
    const fs::path data =
        fs::temp_directory_path() / ("sandbag-gating-" + std::to_string(std::random_device{}()));
    fs::create_directories(data);
    auto run = [&](bool touchIt) {
        RunOptions o;
        o.headless = true;
        o.quiet = true;
        o.contentDir = SANDBAG_CONTENT_DIR;
        o.dataDir = data;
        o.adsProfile = "fill";
        o.firstScene = "Main";
        GameApp app(o);
        std::string error;
        EXPECT_TRUE(app.boot(error)) << error;
        for (int i = 0; i < 30; ++i)
            app.frame(Engine::kHeadlessStep);
        auto* tutorial = app.engine().world().findObjectOfType<TutorialScript>(true);
        EXPECT_NE(tutorial, nullptr);
        const bool shown = tutorial && tutorial->gameObject().activeSelf();
        if (touchIt) {
            app.engine().input().push({PointerPhase::Down, 0, {270.f, 300.f}});
            app.engine().input().push({PointerPhase::Up, 0, {270.f, 300.f}});
            app.frame(Engine::kHeadlessStep);
            EXPECT_FALSE(tutorial && tutorial->gameObject().activeSelf());
        }
        return shown;
    };
    EXPECT_TRUE(run(true));
    EXPECT_FALSE(run(false));
    std::error_code ec;
    fs::remove_all(data, ec);
}

TEST(StageStart, TheFirstTearHidesTheTouchHints) {
    Scenario s;
    s.runFor(0.5);
    const auto* gating = find<MovementControl>(s);
    ASSERT_NE(gating, nullptr);
    ASSERT_EQ(gating->ActiveTouchArea.size(), 1u); // the stage's hint, collected when it was made
    s.engine().log().clearRecent();
    s.play({stab(now(s) + 0.1, 2.2f)});
    ASSERT_TRUE(s.runUntil(EventName::FirstTear, 3.0));
    EXPECT_FALSE(stageChildActive(s, "TouchHint"));
    const auto& lines = s.engine().log().recent();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogMessage& m) {
        return m.message == "ilk yırtık sonrası sprite kapanmalı";
    }));
}

TEST(StageStart, ATouchAfterACompletedStageLetsTheNextFailureShowItsPanel) {
    Scenario s;
    s.runFor(0.5);
    winStage(s);
    EXPECT_TRUE(UIManager::DontFail(s.engine()));
    s.press("UICanvas/CompletedFinishPanel/Card/ContinueButton");
    s.runFor(0.5);
    EXPECT_TRUE(UIManager::DontFail(s.engine())) << "no touch on the new stage yet";
    // Level 2, stage 1: three high cuts lose it; their first touch clears the suppression.
    const double t = now(s);
    s.play({stab(t + 0.1, 3.9f), stab(t + 1.5, 3.9f), stab(t + 2.9, 3.9f)});
    s.runFor(0.2);
    EXPECT_FALSE(UIManager::DontFail(s.engine()));
    ASSERT_TRUE(s.runUntil(EventName::LevelFailed, 9.0));
    s.runFor(0.4);
    EXPECT_TRUE(s.active("UICanvas/FailedPanel"));
}

} // namespace
