#include "platform/camera/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/input/Screen.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

using namespace sb;

namespace {

class CameraTest : public ::testing::Test {
protected:
    CameraTest() : engine(Engine::Options{}) {}
    Camera& camera(const glm::vec3& pos, const glm::vec3& euler, float fov = 60.f) {
        GameObject& go = engine.world().createObject("Main Camera");
        go.setTag("MainCamera");
        go.transform().setPosition(pos);
        go.transform().setEulerAngles(euler);
        auto& c = go.addComponent<Camera>();
        c.fieldOfView = fov;
        return c;
    }
    Engine engine;
};

TEST_F(CameraTest, ScreenAndWorldConversionsRoundTrip) {
    const struct {
        glm::vec3 pos, euler;
    } poses[] = {{{0, 0, -10}, {0, 0, 0}}, {{1.44f, 1.2f, -10}, {10, 0, 0}}, {{-3, 5, 2}, {35, -60, 15}}};
    const glm::vec3 points[] = {{0, 0, 0}, {2.5f, -1.f, 3.f}, {-4, 2, 8}, {0.3f, 0.3f, -1.f}};
    for (const auto& pose : poses) {
        Camera& cam = camera(pose.pos, pose.euler);
        for (const glm::vec3& p : points) {
            const glm::vec3 s = cam.worldToScreenPoint(p);
            if (s.z <= cam.nearClipPlane) continue;
            EXPECT_LT(glm::distance(cam.screenToWorldPoint(s), p), 1e-4f) << p.x << "," << p.y << "," << p.z;
        }
        const glm::vec3 s{100.f, 700.f, 6.5f};
        const glm::vec3 back = cam.worldToScreenPoint(cam.screenToWorldPoint(s));
        EXPECT_LT(glm::distance(back, s), 1e-3f); // pixels: 1e-3 px is far below a pixel
        engine.world().destroy(cam.gameObject());
        engine.runFrames(1);
    }
}

TEST_F(CameraTest, ProjectionMatchesTheFieldOfViewAndScreen) {
    Camera& cam = camera({0, 0, 0}, {0, 0, 0}, 90.f);
    // With a 90-degree vertical view, a point as high as it is far sits on the top edge.
    const glm::vec3 top = cam.worldToScreenPoint({0, 5, 5});
    EXPECT_NEAR(top.x, 270.f, 1e-3f);
    EXPECT_NEAR(top.y, 960.f, 1e-3f);
    EXPECT_NEAR(top.z, 5.f, 1e-5f);
    const Ray ray = cam.screenPointToRay({270, 480});
    EXPECT_LT(glm::distance(ray.direction, glm::vec3(0, 0, 1)), 1e-6f);
    Screen::of(engine) = {1080, 1920};
    EXPECT_NEAR(cam.worldToScreenPoint({0, 5, 5}).y, 1920.f, 1e-3f);
}

TEST_F(CameraTest, MainCameraPrefersTheTaggedOne) {
    EXPECT_EQ(Camera::main(engine), nullptr);
    GameObject& other = engine.world().createObject("Other");
    auto& untagged = other.addComponent<Camera>();
    EXPECT_EQ(Camera::main(engine), &untagged);
    Camera& tagged = camera({0, 0, -10}, {0, 0, 0});
    EXPECT_EQ(Camera::main(engine), &tagged);
    tagged.setEnabled(false);
    EXPECT_EQ(Camera::main(engine), &untagged);
}

TEST_F(CameraTest, MainCameraFollowsHierarchyOrderNotTheOrderCamerasWereEnabled) {
    World& w = engine.world();
    auto& untagged = w.createObject("U").addComponent<Camera>();
    GameObject& a = w.createObject("A");
    GameObject& b = w.createObject("B");
    b.setTag("MainCamera");
    auto& onB = b.addComponent<Camera>();
    GameObject& child = w.createObject("child", &a.transform());
    child.setTag("MainCamera");
    auto& onChild = child.addComponent<Camera>(); // enabled last, walked before B
    EXPECT_EQ(Camera::main(engine), &onChild);

    child.transform().setParent(&b.transform()); // now after B's own components
    EXPECT_EQ(Camera::main(engine), &onB);
    auto& secondOnB = b.addComponent<Camera>();
    EXPECT_EQ(Camera::main(engine), &onB);
    onB.setEnabled(false);
    EXPECT_EQ(Camera::main(engine), &secondOnB);
    b.setActive(false); // takes the child with it
    EXPECT_EQ(Camera::main(engine), &untagged);
    b.setActive(true);
    w.destroy(secondOnB);
    engine.runFrames(1);
    EXPECT_EQ(Camera::main(engine), &onChild);
}

} // namespace

// A screen narrower than the camera's minimum aspect keeps the width it would have at that
// aspect: a point at the view's side edge stays at the screen's side edge, and the far top of a
// taller screen shows more of the world above.
TEST_F(CameraTest, ATallScreenKeepsTheWidthOfTheMinimumAspect) {
    Camera& cam = camera({0, 0, -10}, {0, 0, 0});
    cam.minAspect = 540.f / 960.f;
    Screen& screen = Screen::of(engine);
    screen.width = 540.f;
    screen.height = 960.f;
    const glm::vec3 edge = cam.screenToWorldPoint({540.f, 480.f, 10.f});
    const glm::vec3 top = cam.screenToWorldPoint({270.f, 960.f, 10.f});
    screen.height = 1170.f; // 9:19.5
    const glm::vec3 tallEdge = cam.screenToWorldPoint({540.f, 585.f, 10.f});
    EXPECT_NEAR(tallEdge.x, edge.x, 1e-4f);
    EXPECT_GT(cam.screenToWorldPoint({270.f, 1170.f, 10.f}).y, top.y + 0.5f);
    // Round trip on the tall screen.
    const glm::vec3 s = cam.worldToScreenPoint({1.f, 2.f, 0.f});
    const glm::vec3 back = cam.screenToWorldPoint(s);
    EXPECT_NEAR(back.x, 1.f, 1e-4f);
    EXPECT_NEAR(back.y, 2.f, 1e-4f);
    // Without a minimum the vertical field stays: the edge moves in.
    cam.minAspect = 0.f;
    EXPECT_LT(cam.screenToWorldPoint({540.f, 585.f, 10.f}).x, edge.x - 0.5f);
}

// Keeping only part of the width on a tall screen: a point of the reference screen carried over
// with referenceScale lands on the same world point at every screen and keepWidth, the picture
// grows until the height is used whole and no further, and the kept share stays in view.
TEST_F(CameraTest, KeepingPartOfTheWidthScalesTheReferencePictureAboutTheCentre) {
    Camera& cam = camera({1.44f, 1.2f, -10}, {0, 0, 0});
    cam.minAspect = 540.f / 960.f;
    Screen& screen = Screen::of(engine);
    screen.width = 540.f;
    screen.height = 960.f;
    const glm::vec2 refPoints[] = {{416.3f, 629.6f}, {10.f, 20.f}, {270.f, 480.f}, {530.f, 900.f}};
    std::vector<glm::vec3> world;
    for (glm::vec2 p : refPoints)
        world.push_back(cam.screenToWorldPoint({p.x, p.y, 10.f}));
    EXPECT_FLOAT_EQ(cam.referenceScale(540.f, 960.f), 1.f);
    struct Case {
        float w, h, keep, scale;
    } cases[] = {
        {1170.f, 2532.f, 1.f, 1170.f / 540.f}, // the whole width: scaled to it
        {1170.f, 2532.f, 0.9f, 1170.f / 540.f / 0.9f},
        {1170.f, 2532.f, 0.5f, 2532.f / 960.f}, // never past the height
        {1080.f, 2340.f, 0.95f, 1080.f / 540.f / 0.95f},
        {540.f, 960.f, 0.7f, 1.f}, // the reference shape keeps its picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " keep " + std::to_string(c.keep));
        screen.width = c.w;
        screen.height = c.h;
        cam.keepWidth = c.keep;
        const float k = cam.referenceScale(540.f, 960.f);
        EXPECT_NEAR(k, c.scale, 1e-3f);
        for (std::size_t i = 0; i < world.size(); ++i) {
            const glm::vec2 p = refPoints[i];
            const glm::vec3 w = cam.screenToWorldPoint(
                {c.w * 0.5f + (p.x - 270.f) * k, c.h * 0.5f + (p.y - 480.f) * k, 10.f});
            EXPECT_NEAR(w.x, world[i].x, 1e-3f);
            EXPECT_NEAR(w.y, world[i].y, 1e-3f);
        }
        // The kept share of the reference width is on screen.
        screen.width = 540.f;
        screen.height = 960.f;
        const float half = 270.f * c.keep;
        const glm::vec3 left = cam.screenToWorldPoint({270.f - half, 480.f, 10.f});
        const glm::vec3 right = cam.screenToWorldPoint({270.f + half, 480.f, 10.f});
        screen.width = c.w;
        screen.height = c.h;
        EXPECT_GE(cam.worldToScreenPoint(left).x, -0.01f);
        EXPECT_LE(cam.worldToScreenPoint(right).x, c.w + 0.01f);
    }
}
