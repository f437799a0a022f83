#include "../play/PlayFixture.h"
#include "hud/CameraMovement.h"

using namespace sb;
using namespace sb::test;

namespace {

TEST_F(PlayTest, EachStageLoadReportsTheCameraReadyAndAgainWhenItHasMoved) {
    GameObject& cam = world().createObject("Main Camera");
    cam.transform().setPosition({0.f, 1.2f, -10.f});
    cam.addComponent<CameraMovement>();
    EventParam p;
    p.ParamFloat = 5.f;
    EventManager::TriggerEvent(EventName::StageLoaded, p);
    EXPECT_EQ(names, (std::vector<std::string>{"StageLoaded", "CameraMovementFinished"}));
    engine->runFrames(1); // a move of no duration ends at the next tween update
    EXPECT_FLOAT_EQ(cam.transform().position().x, 6.44f);
    EXPECT_FLOAT_EQ(cam.transform().position().y, 1.2f);
    EXPECT_EQ(count("CameraMovementFinished"), 2);

    // A load with the transition flag only reports.
    names.clear();
    p.ParamFloat = 0.f;
    p.ParamBool = true;
    EventManager::TriggerEvent(EventName::StageLoaded, p);
    engine->runFrames(2);
    EXPECT_EQ(count("CameraMovementFinished"), 1);
    EXPECT_FLOAT_EQ(cam.transform().position().x, 6.44f);
}

} // namespace
