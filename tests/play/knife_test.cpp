/*
 * Drives a knife against a sandbag in a small simulated stage and checks when tears are made, how
 * they are counted and where they land. The fixture builds the stage and raises StageLoaded with a
 * StageConfig; frames must then run before the knife accepts a tear. Most tests call CreateTear or
 * the trigger callbacks by hand with the bag's collider, since the blade stands clear of the bag,
 * and then read the knife's fields and the recorded events. The last test instead checks which
 * stage props a knife gathers for its streams.
 */
#include "PlayFixture.h"
#include "core/LevelConfig.h"
#include "platform/audio/AudioSource.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/physics/Rigidbody.h"
#include "platform/util/MathUtil.h"
#include "play/KnifeController.h"
#include "play/KnifeRotation.h"
#include "play/Props.h"
#include "play/SandSpillParticleController.h"
#include "play/SandbagController.h"

using namespace sb;
using namespace sb::test;

namespace {

// A stage with a bag at the origin (1.2 wide, 2 high: band -1.4 .. 1.4) and a knife at
// (x, y) whose forward axis points towards -x (or +x).
class KnifeTest : public PlayTest {
protected:
    // StageLoaded is raised last, when the bag, the knife and its tear template are in place. The
    // event carries a pointer to the fixture's stageConfig, a member so that it outlives this
    // call.
    void make(glm::vec2 at, bool pointsLeft = true, int tears = 3) {
        GameObject& stage = world().createObject("Stage");
        GameObject& b = bagObject({0, 0, 0}, {1.2f, 2.f, 1.f}, &stage.transform());
        box = b.getComponent<BoxCollider>();
        bag = &b.addComponent<SandbagController>();
        bag->InitialSandAmount = bag->RemainingSandAmount = 300.f;
        GameObject& k = world().createObject("Knife", &stage.transform());
        k.transform().setPosition({at.x, at.y, 0.f});
        k.transform().setEulerAngles({0.f, pointsLeft ? -90.f : 90.f, 0.f});
        k.addComponent<Rigidbody>().isKinematic = true;
        auto& blade = k.addComponent<BoxCollider>();
        blade.isTrigger = true;
        // The blade is tiny: at x 0.9 it reaches only to 0.875, short of the bag's face at 0.6, so
        // no contact arises by itself while frames run.
        blade.size = {0.05f, 0.05f, 0.05f};
        audio = &k.addComponent<AudioSource>();
        knife = &k.addComponent<KnifeController>();
        k.addComponent<KnifeRotation>();
        knife->tearTemplate.path = "play/Tear";
        knife->tearTemplate.prefab = engine->resources().loadTemplate("play/Tear");
        // Tears granted by one TearWin event; the budget test relies on this 2.
        knife->WinTearReason = 2;
        stageConfig.MaxStabCount = tears;
        EventParam p;
        p.ParamStageConfig = &stageConfig;
        EventManager::TriggerEvent(EventName::StageLoaded, p);
    }
    // Call after make(). Before the eleventh frame CreateTear leaves the tear count unchanged.
    void ready() {
        engine->runFrames(11); // the countdown has passed 10 .. -1
    }
    // Call only after a tear has been made, as this dereferences yirtikObject.
    Transform& lastTear() { return knife->yirtikObject->transform(); }

    StageConfig stageConfig;
    BoxCollider* box = nullptr;
    SandbagController* bag = nullptr;
    KnifeController* knife = nullptr;
    AudioSource* audio = nullptr;
};

TEST_F(KnifeTest, TheCountdownAllowsATearAfterElevenFramesThenEveryOtherFrame) {
    // Ten tears are more than sixteen frames can use up, so a refusal here comes from the timing
    // and not from the budget.
    make({2.f, 0.f}, true, 10);
    std::vector<int> madeAt;
    for (int frame = 1; frame <= 16; ++frame) {
        engine->runFrames(1);
        // The call is made in every frame and a refused one leaves the counter alone, so comparing
        // before and after shows which frames the knife accepted.
        const int before = knife->yirtikSayisi;
        knife->CreateTear(box->transform(), {0.6f, 0.f, 0.f}, *box);
        if (knife->yirtikSayisi > before) madeAt.push_back(frame);
    }
    EXPECT_EQ(madeAt, (std::vector<int>{11, 13, 15}));
}

TEST_F(KnifeTest, TheStageBudgetCountsTearsAndEndsInGameover) {
    make({2.f, 0.f});
    ready();
    // Five attempts, two frames apart to satisfy the every-other-frame rule, so only the budget of
    // three can refuse the last two.
    for (int i = 0; i < 5; ++i) {
        knife->CreateTear(box->transform(), {0.6f, 0.1f * static_cast<float>(i), 0.f}, *box);
        engine->runFrames(2);
    }
    EXPECT_EQ(knife->yirtikSayisi, 3);
    EXPECT_EQ(knife->KalanYirtikSayisi, 0);
    EXPECT_TRUE(knife->Gameover);
    EXPECT_EQ(count("FirstTear"), 1);
    // Each of the three tears has put one stream in the bag's register.
    EXPECT_EQ(SandbagController::spillList(*engine).size(), 3u);
    ASSERT_FALSE(params.empty());
    // Cleared so that the count below covers just the one frame that follows.
    names.clear();
    params.clear();
    engine->runFrames(1);
    ASSERT_EQ(count("KnifeHearts"), 1);

    // Nothing fails while the knife has tears and the bag has sand.
    knife->Gameover = false;
    EventManager::TriggerEvent(EventName::GameFail);
    EXPECT_EQ(count("LevelFailed"), 0);
    // Back to the state of a spent budget, so that TearWin has something to undo.
    knife->Gameover = true;
    names.clear();
    params.clear();
    EventManager::TriggerEvent(EventName::TearWin);
    EXPECT_FALSE(knife->Gameover);
    // WinTearReason is added to both numbers: 0 + 2 tears left, 3 + 2 in the budget.
    EXPECT_EQ(knife->KalanYirtikSayisi, 2);
    EXPECT_EQ(knife->maxStabCount, 5);
    // No frame has run since TearWin, so the knife reports its hearts from within the event, with
    // the tears left as ParamInt.
    EXPECT_EQ(names, (std::vector<std::string>{"TearWin", "KnifeHearts"}));
    EXPECT_EQ(params.back().ParamInt, 2);
    EventManager::TriggerEvent(EventName::GameFail);
    EXPECT_EQ(count("LevelFailed"), 0);
    // The knife still has two tears, so the empty bag alone makes the next GameFail count.
    EventManager::TriggerEvent(EventName::BucketAndSandbagEmpty);
    EventManager::TriggerEvent(EventName::GameFail);
    EXPECT_EQ(count("LevelFailed"), 1);
    EXPECT_TRUE(params.back().ParamBool) << "the bag ran empty";
    // The stage is lost once: streams that stop later (fixed knives keep opening them) do not
    // fail it again, until extra tears let the player play on.
    EventManager::TriggerEvent(EventName::GameFail);
    EventManager::TriggerEvent(EventName::GameFail);
    EXPECT_EQ(count("LevelFailed"), 1);
    // The extra tears lift the once-only rule, but the bag is still empty, so the next GameFail
    // fails the stage again.
    EventManager::TriggerEvent(EventName::TearWin);
    EventManager::TriggerEvent(EventName::GameFail);
    EXPECT_EQ(count("LevelFailed"), 2);

    // Once its stage is being replaced (marked for destruction), the knife fails nothing.
    knife->LevelFailRaised = false;
    // LevelFailRaised was cleared by hand, so the pending destruction is all that can hold the
    // event back.
    engine->world().destroy(knife->gameObject());
    EventManager::TriggerEvent(EventName::GameFail);
    EXPECT_EQ(count("LevelFailed"), 2);
}

TEST_F(KnifeTest, TearsSitOnTheFaceTheBladeCameThroughOrUnderTheKnife) {
    struct Case {
        glm::vec2 knifeAt;
        bool pointsLeft;
        float yaw;    // world rotation of the tear about the vertical axis
        float localX; // on the box
        // True outside the band on either side: y -1.6 lies below -1.4 and y 1.5 above 1.4.
        bool under;
    };
    const Case cases[] = {
        {{2.f, 0.5f}, true, 90.f, 0.6f, false},
        {{-2.f, 0.5f}, false, 270.f, -0.6f, false},
        {{0.3f, -1.6f}, true, 90.f, 0.3f, true}, // below the band: at the knife's x
        {{5.f, 1.5f}, true, 90.f, 0.6f, true},   // above it: clamped to the box
    };
    for (const Case& c : cases) {
        for (GameObject* r : world().roots()) {
            if (r->name() == "Stage") world().destroy(*r);
        }
        // Lets the old stage go before the next is built, so that its knife does not react to the
        // new StageLoaded.
        engine->runFrames(1);
        make(c.knifeAt, c.pointsLeft);
        ready();
        names.clear();
        // The same point is passed in each case. Its y and z are kept, but x is chosen from the
        // knife: the second case passes 0.6 and gets -0.6.
        knife->CreateTear(box->transform(), {0.6f, 0.5f, 0.1f}, *box);
        ASSERT_TRUE(knife->yirtikObject);
        Transform& t = lastTear();
        EXPECT_EQ(t.parent(), &box->transform());
        // Wrapping turns a yaw of -90 into 270, the form used in the table.
        EXPECT_NEAR(math::wrapAngle(t.eulerAngles().y), c.yaw, 1e-3f);
        EXPECT_NEAR(t.localPosition().x, c.localX, 1e-5f);
        EXPECT_NEAR(t.localPosition().y, 0.5f, 1e-5f);
        EXPECT_NEAR(t.localPosition().z, 0.1f, 1e-5f);
        EXPECT_EQ(count("SandbagUnderPoint"), c.under ? 1 : 0);
        // The tear's slit shows and its stream got the stage's trigger objects.
        EXPECT_TRUE(t.child(0).gameObject().activeSelf());
        const auto* stream = t.gameObject().getComponentInChildren<SandSpillParticleController>();
        ASSERT_NE(stream, nullptr);
        // This stage has no props to hand over, so the count is zero.
        EXPECT_EQ(stream->TriggerColliderCount, 0);
    }
}

// A touch records the knife's height when it is at least 0.2 from both the entry height and the
// height already used. With the knife at 0, an entry at 0.5 and a used height of -0.2 pass, while
// a used height of 0.1 is too near.
TEST_F(KnifeTest, HeightsInsideOneTouchAreToldApartInSinglePrecision) {
    struct Case {
        float entryY;
        std::vector<float> used;
        bool recorded;
    };
    // The knife is level with y = 0; 0.2f is slightly above 0.2 once widened.
    const Case cases[] = {
        {0.2f, {}, true},
        {0.19f, {}, false},
        {0.5f, {-0.2f}, true},
        {0.5f, {0.1f}, false},
    };
    // No frames run in this test, so the knife stays at y 0 and the recording is seen without any
    // countdown.
    make({0.9f, 0.f});
    for (const Case& c : cases) {
        knife->FirstTearPoint = {0.6f, c.entryY, 0.f};
        knife->ColPosition.clear();
        for (float y : c.used)
            knife->ColPosition.push_back({0.6f, y, 0.f});
        knife->onTriggerStay(*box);
        EXPECT_EQ(knife->ColPosition.size(), c.used.size() + (c.recorded ? 1u : 0u)) << c.entryY;
        // Expected in every case, including those that record nothing.
        EXPECT_TRUE(knife->TriggerLookAt);
    }
    // After a hundred recorded heights nothing more is recorded while touching.
    knife->FirstTearPoint = {0.6f, 1.f, 0.f};
    // Heights 10 to 109 and an entry at 1 are all far from the knife's 0, so only the full list
    // can refuse the record.
    knife->ColPosition.clear();
    for (int i = 0; i < 100; ++i)
        knife->ColPosition.push_back({0.6f, 10.f + static_cast<float>(i), 0.f});
    knife->onTriggerStay(*box);
    EXPECT_EQ(knife->ColPosition.size(), 100u);
}

TEST_F(KnifeTest, ATouchEntersWhereTheBladeMetTheBagAndTearsThereOnLeaving) {
    make({0.9f, 0.3f});
    ready();
    // The entry point is found on the bag's face, half of 1.2 from its centre, at the knife's own
    // height. Entering stops the rotation but makes no tear yet.
    knife->onTriggerEnter(*box);
    EXPECT_NEAR(knife->FirstTearPoint.x, 0.6f, 1e-5f);
    EXPECT_NEAR(knife->FirstTearPoint.y, 0.3f, 1e-5f);
    EXPECT_FALSE(knife->gameObject().getComponent<KnifeRotation>()->enabled());
    EXPECT_EQ(knife->yirtikSayisi, 0);
    // Leaving makes the tear at the entry height and lets the knife rotate again.
    knife->onTriggerExit(*box);
    EXPECT_EQ(knife->yirtikSayisi, 1);
    EXPECT_TRUE(knife->gameObject().getComponent<KnifeRotation>()->enabled());
    EXPECT_FALSE(knife->TriggerLookAt);
    EXPECT_NEAR(lastTear().position().y, 0.3f, 1e-5f);
}

TEST_F(KnifeTest, TheSoundSwitchMutesTheTear) {
    // Stored before make(), so the knife finds the sound off when it starts in the frame below.
    engine->settings().setInt("SoundClick", 0);
    make({2.f, 0.f});
    engine->runFrames(1);
    EXPECT_FALSE(audio->enabled());
    engine->settings().setInt("SoundClick", 1);
    // The event makes the knife read the setting again at once; no frame is needed.
    EventManager::TriggerEvent(EventName::SoundClick);
    EXPECT_TRUE(audio->enabled());
}

} // namespace

// The streams' trigger objects come from the props' table, kind by kind: the first pipe, every
// portal, the first ground, every sand pile hidden or not; other tags and hidden pipes are left
// out.
TEST_F(KnifeTest, TheStreamsGetTheStagePropsInTheTablesOrder) {
    GameObject& stage = world().createObject("Stage");
    auto prop = [&](const char* name, std::string_view tag, bool active = true) -> GameObject& {
        GameObject& go = world().createObject(name, &stage.transform());
        go.setTag(std::string(tag));
        go.setActive(active);
        return go;
    };
    // Created in an order unlike the table's, so a list in creation order would fail. The hidden
    // pipe comes first, where it would win if hidden pipes counted.
    prop("HiddenPipe", TagName::Pipe, false);
    prop("Ground", TagName::Ground);
    prop("HiddenPile", TagName::SandPile, false);
    prop("Pipe", TagName::Pipe);
    prop("Pipe2", TagName::Pipe);
    prop("PortalA", TagName::Portal);
    prop("Candy", TagName::Candy);
    prop("PortalB", TagName::Portal);
    prop("Pile", TagName::SandPile);
    GameObject& k = world().createObject("Knife", &stage.transform());
    knife = &k.addComponent<KnifeController>();
    // The knife gathers its props when it starts, so the list is read after one frame.
    engine->runFrames(1);
    std::vector<std::string> got;
    for (const ObjRef& o : knife->TriggerObjectsList)
        got.push_back(o.get() ? o.get()->name() : "?");
    // Within one kind the creation order holds: PortalA before PortalB, HiddenPile before Pile.
    EXPECT_EQ(got, (std::vector<std::string>{"Pipe", "PortalA", "PortalB", "Ground", "HiddenPile", "Pile"}));
}
