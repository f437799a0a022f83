// An element's hint shows on the stage that introduces it, the first time only: once the player
// has touched while it showed, no stage shows that element's hint again.
#include "HudFixture.h"

#include "core/LevelConfig.h"
#include "core/StoredKeys.h"
#include "hud/ElementHint.h"
#include "platform/camera/Camera.h"
#include "platform/content/Resources.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

using namespace sb;
using namespace hudtest;

namespace {

TEST(ElementHintStore, TheSeenListHoldsWholeNamesOnce) {
    const struct {
        const char* stored;
        const char* element;
        bool seen;
        const char* after;
    } cases[] = {
        {"", "fan", false, "fan"},
        {"fan", "fan", true, "fan"},
        {"fan,conveyor", "conveyor", true, "fan,conveyor"},
        {"fans", "fan", false, "fans,fan"}, // a whole name, not a prefix
        {"conveyor,fan", "veyor", false, "conveyor,fan,veyor"},
        {",,x", "", true, ",,x"},     // an empty name is never stored
        {"fan", "a,b", false, "fan"}, // nor one that would split in two
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ElementHint::seen(c.stored, c.element), c.seen) << c.stored << " / " << c.element;
        EXPECT_EQ(ElementHint::withSeen(c.stored, c.element), c.after) << c.stored << " / " << c.element;
    }
}

class ElementHintTest : public HudTest {
protected:
    ElementHint* hint = nullptr;
    StageConfig gearStage, plainStage;
    GameObject* stage = nullptr;

    void SetUp() override {
        loadMain();
        hint = object("UICanvas").getComponent<ElementHint>();
        ASSERT_NE(hint, nullptr);
        gearStage.Stage.path = "stages/level9_a";
        gearStage.Stage.prefab = engine.resources().loadTemplate(gearStage.Stage.path);
        ASSERT_TRUE(gearStage.Stage);
        gearStage.Hint = {"gear", "GEARS THROW THE SAND", "Gear"};
        stage = &engine.world().instantiate(*gearStage.Stage.get());
    }
    void load(const StageConfig& config) {
        EventParam p;
        p.ParamStageConfig = &config;
        raise(EventName::StageLoaded, p);
        engine.runFrames(1);
    }
    bool shown() { return hint->showing() && active("ElementHintCanvas"); }
};

TEST_F(ElementHintTest, ShowsOverItsTargetUntilTheFirstTearAndNeverAgainOnceTouched) {
    load(gearStage);
    ASSERT_TRUE(shown());
    EXPECT_EQ(text("ElementHintCanvas/Plate/Label"), "GEARS THROW THE SAND");
    EXPECT_TRUE(active("ElementHintCanvas/Ring")) << "the pointer is on the gear";
    EXPECT_TRUE(UIManager::TutorialShowing(engine)) << "the HUD's own touch hint waits";
    // The ring sits on the gear's place on screen, the plate above it.
    const Camera* cam = Camera::main(engine);
    ASSERT_NE(cam, nullptr);
    const glm::vec3 gear = cam->worldToScreenPoint(stage->transform().find("Gear")->position());
    const Rect ring = object("ElementHintCanvas/Ring").getComponent<RectTransform>()->screenRect();
    const Rect plate = object("ElementHintCanvas/Plate").getComponent<RectTransform>()->screenRect();
    EXPECT_NEAR(ring.x + ring.width * 0.5f, gear.x, 2.f);
    EXPECT_NEAR(ring.y + ring.height * 0.5f, gear.y, 2.f);
    EXPECT_GT(plate.y, ring.y + ring.height * 0.5f);

    // Restarted before any touch: it shows again, nothing is stored.
    load(gearStage);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(engine.settings().hasKey(StoredKey::HintsSeen));

    raise(EventName::FirstTouch);
    EXPECT_TRUE(shown()) << "it stays while the player aims";
    EXPECT_EQ(engine.settings().getString(StoredKey::HintsSeen, ""), "gear");
    raise(EventName::FirstTear);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(UIManager::TutorialShowing(engine));

    // The same element on any later stage (another record, a wrapped one): no hint.
    load(gearStage);
    EXPECT_FALSE(shown());
    // A stage without a hint shows none; another element's does, and is kept beside the first.
    load(plainStage);
    EXPECT_FALSE(shown());
    StageConfig fan = gearStage;
    fan.Hint = {"fan", "FANS BLOW THE SAND", ""};
    load(fan);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(active("ElementHintCanvas/Ring")) << "no target: no pointer";
    raise(EventName::FirstTouch);
    EXPECT_EQ(engine.settings().getString(StoredKey::HintsSeen, ""), "gear,fan");
}

} // namespace
