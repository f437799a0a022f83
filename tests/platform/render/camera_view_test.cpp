#include "platform/camera/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/input/Screen.h"
#include "platform/render/CameraView.h"

#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sb;

// A pinned row: on a tall screen the picture moves down so that the row keeps its height above
// the bottom edge at the width's scale, the height left over goes above it, and a kept share of
// the width zooms no further than the picture's top edge reaching the screen's. A reference
// point still lands on the same world point, through the conversions and through the drawing
// projection alike, and the reference screen itself is untouched.
TEST(CameraView, APinnedRowKeepsItsHeightAboveTheBottomEdge) {
    Engine engine(Engine::Options{});
    GameObject& go = engine.world().createObject("Main Camera");
    go.setTag("MainCamera");
    go.transform().setPosition({1.44f, 1.2f, -10});
    auto& cam = go.addComponent<Camera>();
    cam.minAspect = 540.f / 960.f;
    Screen& screen = Screen::of(engine);
    screen.width = 540.f;
    screen.height = 960.f;
    const glm::vec2 refPoints[] = {
        {416.3f, 629.6f}, {10.f, 20.f}, {270.f, 480.f}, {530.f, 900.f}, {270.f, 384.f}};
    std::vector<glm::vec3> world;
    for (glm::vec2 p : refPoints)
        world.push_back(cam.screenToWorldPoint({p.x, p.y, 10.f}));
    struct Case {
        float w, h, keep, row, scale; // scale 0: not checked
    } cases[] = {
        {1170.f, 2532.f, 1.f, 0.4f,
         1170.f / 540.f}, // full width: the bottom of the picture as on the reference
        {1170.f, 2532.f, 1.f, 0.f, 1170.f / 540.f},
        {1170.f, 2532.f, 0.5f, 0.4f, 2532.f / 960.f * (1.f - 0.4f * 1170.f / 2532.f * 960.f / 540.f) / 0.6f},
        {1170.f, 2532.f, 0.5f, -1.f, 2532.f / 960.f}, // centred: never past the height
        {1080.f, 2340.f, 0.9f, 0.3f, 1080.f / 540.f / 0.9f},
        {540.f, 960.f, 0.7f, 0.4f, 1.f},  // the reference shape keeps its picture
        {540.f, 1000.f, 0.7f, 0.4f, 0.f}, // barely taller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " keep " + std::to_string(c.keep) +
                     " row " + std::to_string(c.row));
        screen.width = c.w;
        screen.height = c.h;
        cam.keepWidth = c.keep;
        cam.pinnedRow = c.row;
        const float k = cam.referenceScale(540.f, 960.f);
        if (c.scale > 0.f) {
            EXPECT_NEAR(k, c.scale, 1e-3f);
        }
        const glm::mat4 vp = viewProjection(cam, c.w / c.h);
        for (std::size_t i = 0; i < world.size(); ++i) {
            const glm::vec2 s = cam.referenceToScreen(refPoints[i], 540.f, 960.f);
            const glm::vec3 w = cam.screenToWorldPoint({s.x, s.y, 10.f});
            EXPECT_NEAR(w.x, world[i].x, 1e-3f);
            EXPECT_NEAR(w.y, world[i].y, 1e-3f);
            const glm::vec3 back = cam.worldToScreenPoint(world[i]);
            EXPECT_NEAR(back.x, s.x, 0.05f);
            EXPECT_NEAR(back.y, s.y, 0.05f);
            const glm::vec4 clip = vp * glm::vec4(world[i], 1.f);
            EXPECT_NEAR((clip.y / clip.w + 1.f) * 0.5f * c.h, s.y, 0.05f);
            EXPECT_NEAR((clip.x / clip.w + 1.f) * 0.5f * c.w, s.x, 0.05f);
        }
        // The picture's top edge is on screen (the sky above the stage is never cut), its bottom edge
        // on or below the screen's (no gap under the ground).
        EXPECT_LE(cam.referenceToScreen({270.f, 960.f}, 540.f, 960.f).y, c.h + 0.05f);
        EXPECT_LE(cam.referenceToScreen({270.f, 0.f}, 540.f, 960.f).y, 0.05f);
        if (c.row >= 0.f) {
            EXPECT_NEAR(cam.referenceToScreen({270.f, c.row * 960.f}, 540.f, 960.f).y,
                        c.row * 960.f * c.w / 540.f, 0.05f);
        }
    }
}
