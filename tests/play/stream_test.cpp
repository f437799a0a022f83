#include "PlayFixture.h"
#include "core/TagName.h"
#include "platform/particles/ParticleEmitter.h"
#include "play/SandSpillParticleController.h"
#include "play/SandbagController.h"

#include <cmath>

using namespace sb;
using namespace sb::test;

namespace {

class StreamTest : public PlayTest {
protected:
    // A bag at the origin (box 2 wide, 2 high) with joints at local heights `joints`, and one
    // tear at local (x, y) on it whose stream does not emit by itself.
    void make(float x, float y, const std::vector<float>& joints = {-1.f, 1.f}, float sand = 300.f) {
        GameObject& go = bagObject({0, 0, 0}, {2, 2, 1});
        bag = &go.addComponent<SandbagController>();
        bag->InitialSandAmount = bag->RemainingSandAmount = sand;
        for (float h : joints) {
            GameObject& j = world().createObject("J", &go.transform());
            j.transform().setLocalPosition({0, h, 0});
            bag->Joints.push_back(&j.transform());
        }
        GameObject& t = world().createObject("Tear", &go.transform());
        t.transform().setLocalPosition({x, y, 0});
        GameObject& s = world().createObject("Stream", &t.transform());
        emitter = &s.addComponent<ParticleEmitter>();
        emitter->stop();
        emitter->rateOverTime = 0.f;
        emitter->startSpeed = 1.f;
        emitter->maxParticles = 100;
        stream = &s.addComponent<SandSpillParticleController>();
        tear = &t.transform();
    }

    SandbagController* bag = nullptr;
    ParticleEmitter* emitter = nullptr;
    SandSpillParticleController* stream = nullptr;
    Transform* tear = nullptr;
};

TEST_F(StreamTest, RateAndSpeedFallWithTheLevelAboveTheTear) {
    make(1.f, -0.5f);
    engine->runFrames(1);
    struct Case {
        float fill, distance, rate, speed;
    };
    for (const Case& c : {Case{1.f, 0.f, 150.f, 4.f}, Case{0.6f, 0.2f, 75.f, 2.f}}) {
        bag->RemainingSandAmount = 300.f; // spending nothing keeps the copy we set below
        stream->remainingSandAmount = c.fill * 300.f;
        stream->distance = c.distance;
        emitter->startSpeed = 1.f;
        stream->onFrame();
        EXPECT_FLOAT_EQ(emitter->rateOverTime, c.rate);
        EXPECT_FLOAT_EQ(emitter->startSpeed, c.speed);
        EXPECT_TRUE(stream->enabled());
    }
    // A start speed at or below 0.01 is left alone for good.
    stream->remainingSandAmount = 300.f;
    stream->distance = 0.f;
    emitter->startSpeed = 0.01f;
    stream->onFrame();
    EXPECT_FLOAT_EQ(emitter->startSpeed, 0.01f);
}

TEST_F(StreamTest, TheBandPlacesTheTearAndTheLevelReachingItStopsTheStream) {
    // Band of the 2-high box: 1.4 times taller, centred on the bag: -1.4 .. 1.4.
    make(0.5f, 0.7f);
    bag->SpillRegister(stream);
    engine->runFrames(1);
    EXPECT_FLOAT_EQ(stream->distance, 0.75f);
    EXPECT_FLOAT_EQ(stream->distanceX, 0.5f);
    bag->RemainingSandAmount = 0.75f * 300.f;
    engine->runFrames(1); // the copy is refreshed at the end of this step
    EXPECT_TRUE(stream->enabled());
    names.clear();
    engine->runFrames(1);
    EXPECT_FALSE(stream->enabled());
    EXPECT_FALSE(emitter->isEmitting());
    engine->runFrames(2); // no grain in the air: the stage's end follows
    EXPECT_EQ(names, (std::vector<std::string>{"GameFail"}));
}

// The last stream has stopped but its grains are still falling: they may yet fill the bucket, so
// the stage's end waits until they have landed or died, and a bucket filled by them ends nothing.
TEST_F(StreamTest, TheStageEndsOnlyOnceTheGrainsInTheAirAreDown) {
    for (const bool bucketFills : {false, true}) {
        SCOPED_TRACE(bucketFills ? "the grains fill the bucket" : "the grains miss");
        make(0.5f, 0.7f);
        bag->SpillRegister(stream);
        engine->runFrames(1);
        emitter->startLifetime = 0.5f;
        emitter->emit(5);
        names.clear();
        stream->setEnabled(false); // the level reached the tear
        int framesWithGrains = 0;
        for (int frame = 0; frame < 60 && count("GameFail") == 0; ++frame) {
            framesWithGrains += emitter->particleCount() > 0 ? 1 : 0;
            if (bucketFills && frame == 20) EventManager::TriggerEvent(EventName::BucketFull);
            engine->runFrames(1);
        }
        EXPECT_GE(framesWithGrains, 25); // half a second of falling grains
        EXPECT_EQ(count("GameFail"), bucketFills ? 0 : 1);
        engine->runFrames(30);
        EXPECT_EQ(count("GameFail"), bucketFills ? 0 : 1);
        world().destroy(bag->gameObject());
        engine->runFrames(1);
    }
}

TEST_F(StreamTest, StreamsStoppedByTeardownFailNothing) {
    // The stage being replaced and the whole game closing both disable every pouring stream;
    // neither is the player running out of sand, so neither may raise GameFail.
    for (const bool wholeGame : {false, true}) {
        make(0.5f, 0.7f);
        bag->SpillRegister(stream);
        engine->runFrames(1);
        ASSERT_TRUE(stream->enabled());
        names.clear();
        if (wholeGame) {
            engine.reset();
        } else {
            world().destroy(bag->gameObject());
            engine->runFrames(1);
            EXPECT_TRUE(SandbagController::spillList(*engine).empty());
        }
        EXPECT_EQ(count("GameFail"), 0) << (wholeGame ? "game closed" : "stage destroyed");
    }
}

TEST_F(StreamTest, BudgetIsSpentPerNewParticleAndEmptiedAtFiftyOrLess) {
    make(1.f, -0.9f);
    engine->runFrames(1);
    bag->RemainingSandAmount = 51.f;
    emitter->emit(10);
    stream->onFrame();
    EXPECT_FLOAT_EQ(bag->RemainingSandAmount, 41.f);
    EXPECT_FLOAT_EQ(stream->remainingSandAmount, 41.f);
    stream->onFrame();
    EXPECT_FLOAT_EQ(bag->RemainingSandAmount, 0.f);

    // A paused frame spends nothing.
    bag->RemainingSandAmount = 200.f;
    emitter->emit(5);
    engine->time().timeScale = 0.f;
    engine->runFrames(1);
    EXPECT_FLOAT_EQ(bag->RemainingSandAmount, 200.f);
}

// Pouring with the tear's own lifetime (2 s), at the fixed step and at a step that grows and
// shrinks as a window's does: each grain spends one unit, counted in the frame after its
// emission; the last frame's grains are still to be counted.
TEST_F(StreamTest, EachGrainSpendsOneUnit) {
    for (const bool varying : {false, true}) {
        SCOPED_TRACE(varying ? "varying step" : "fixed step");
        for (GameObject* r : world().roots())
            if (r->name() == "Sandbag") world().destroy(*r);
        engine->runFrames(1);
        make(1.f, -0.9f, {-1.f, 1.f}, 1000.f);
        emitter->startLifetime = 2.f;
        emitter->maxParticles = 1000;
        emitter->play();
        const float steps[] = {1.f / 60.f, 1.f / 45.f, 1.f / 30.f, 1.f / 50.f};
        for (int f = 0; f < 40; ++f)
            engine->frame(varying ? steps[f % 4] : Engine::kHeadlessStep);
        std::size_t unspent = 0;
        for (std::size_t i = 0; i < emitter->particleCount(); ++i)
            unspent += emitter->particle(i).age() == 0.f ? 1 : 0;
        ASSERT_GT(emitter->particleCount(), 80u);
        EXPECT_FLOAT_EQ(1000.f - bag->RemainingSandAmount,
                        static_cast<float>(emitter->particleCount() - unspent));
    }
}

TEST_F(StreamTest, TheTearFollowsTheJointsInwards) {
    struct Case {
        std::vector<float> joints;
        float tearY;
        float expectedX; // with the joint widths below
    };
    // Widths after one frame at a fill of 0.25: joint at 0 -> 0.625, at the top -> 0.5.
    const Case cases[] = {
        {{-1.f, 1.f}, 0.f, 0.5625f * 0.8f}, // equal distances: the mean width
        {{-1.f, 1.f}, -1.f, 0.625f * 0.8f}, // exactly at a joint: that joint alone
        {{}, 0.f, 0.8f},                    // no joints: the tear stays
    };
    for (const Case& c : cases) {
        for (GameObject* r : world().roots()) {
            if (r->name() == "Sandbag") world().destroy(*r);
        }
        engine->runFrames(1);
        make(0.8f, c.tearY, c.joints);
        engine->runFrames(1);
        bag->RemainingSandAmount = 75.f;
        engine->runFrames(2);
        const float x = tear->localPosition().x;
        EXPECT_TRUE(std::isfinite(x));
        EXPECT_NEAR(x, c.expectedX, 1e-5f) << c.joints.size() << " " << c.tearY;
    }
}

TEST_F(StreamTest, SandbagUnderPointSetsTheSideSpeedOnlyOnStreamsStillFast) {
    make(0.5f, 0.f);
    engine->runFrames(1); // distanceX 0.5
    emitter->startSpeed = 3.f;
    EventParam p;
    p.ParamBool = true;
    EventManager::TriggerEvent(EventName::SandbagUnderPoint, p);
    EXPECT_FLOAT_EQ(emitter->startSpeed, 2.f);
    EXPECT_EQ(emitter->maxParticles, 2500);
    emitter->startSpeed = 0.01f;
    emitter->maxParticles = 10;
    EventManager::TriggerEvent(EventName::SandbagUnderPoint, p);
    EXPECT_EQ(emitter->maxParticles, 10);
}

TEST_F(StreamTest, EnteringParticlesAreSteeredByTheTagOfTheNearestTrigger) {
    for (const char* tag : {"kova", "zemin", "pipe", "Hole"}) {
        for (GameObject* r : world().roots()) {
            if (r->name() != "EventManager") world().destroy(*r);
        }
        engine->runFrames(1);
        make(0.f, 0.f);
        GameObject& exit = world().createObject("Exit");
        exit.setTag("SandHolePoint");
        exit.transform().setPosition({10.f, 5.f, 0.f});
        exit.transform().setEulerAngles({0.f, 0.f, 90.f});
        // The prop below the tear, and a decoy farther away in the slot before it.
        GameObject& decoy = world().createObject("Decoy");
        decoy.setTag("kova");
        decoy.transform().setPosition({50.f, 0.f, 0.f});
        auto& dc = decoy.addComponent<BoxCollider>();
        dc.isTrigger = true;
        GameObject& prop = world().createObject("Prop");
        prop.setTag(tag);
        prop.transform().setPosition({0.f, -1.5f, 0.f});
        auto& pc = prop.addComponent<BoxCollider>();
        pc.isTrigger = true;
        pc.size = {4.f, 1.f, 4.f};
        emitter->trigger.enabled = true;
        emitter->trigger.setCollider(0, &dc);
        emitter->trigger.setCollider(1, &pc);
        stream->TriggerColliderCount = 2;
        emitter->direction = {0.f, -1.f, 0.f};
        emitter->startSpeed = 3.f;
        emitter->startLifetime = 5.f;
        engine->runFrames(1);
        stream->distance = 0.f; // keep pouring
        emitter->emit(1);
        // It falls at 3 units per second and meets the prop's top at y = -1 after 15 frames.
        Particle before = emitter->particle(0);
        engine->runFrames(20);
        if (std::string(tag) == "kova") {
            EXPECT_EQ(emitter->particleCount(), 0u);
        } else {
            ASSERT_EQ(emitter->particleCount(), 1u) << tag;
            const Particle after = emitter->particle(0);
            if (std::string(tag) == "zemin") {
                EXPECT_EQ(after.startLifetime, 0.f);
            }
            if (std::string(tag) == "pipe") {
                EXPECT_LE(std::fabs(after.velocity.y), std::fabs(before.velocity.y) + 9.81f / 60.f + 1e-3f);
                EXPECT_EQ(after.startLifetime, 5.f);
            }
            if (std::string(tag) == "Hole") {
                EXPECT_GT(after.position.x, 9.f);
                EXPECT_LT(after.velocity.y, 0.01f); // (vx, vy) -> (-vy, -vx): falling turns sideways
                EXPECT_GT(after.velocity.x, 1.f);
            }
        }
    }
}

TEST_F(StreamTest, ParticlesHittingCandyCollectIt) {
    make(0.f, 0.f);
    GameObject& candy = world().createObject("Candy");
    candy.setTag("seker");
    GameObject& other = world().createObject("Rock");
    stream->onParticleCollision(other);
    EXPECT_EQ(count("IsBonusMu"), 0);
    stream->onParticleCollision(candy);
    ASSERT_EQ(count("IsBonusMu"), 1);
    EXPECT_EQ(params.back().ParamInt, 10);
    EXPECT_FALSE(candy.activeSelf());
}

} // namespace

// The props that steer grains, each met by grains falling from the tear onto its trigger (its
// top at y = -1): a conveyor carries them along its right axis at belt speed (turned about y, the
// other way), a fan adds its push, a bouncer throws them up, a splitter sends them left and right
// by turns, a funnel (its middle off the stream's x) drops them straight from its spout.
TEST_F(StreamTest, ThePropsThatSteerGrainsActOnTheGrainsThatEnterThem) {
    struct Case {
        std::string_view tag;
        float turn; // degrees about y
        int grains;
        float x = 0.f; // of the prop's middle
    };
    const Case cases[] = {{TagName::Conveyor, 0.f, 1},    {TagName::Conveyor, 180.f, 1},
                          {TagName::Fan, 0.f, 1},         {TagName::Fan, 180.f, 1},
                          {TagName::Bouncer, 0.f, 1},     {TagName::Splitter, 0.f, 2},
                          {TagName::Funnel, 0.f, 2, 0.8f}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.tag) + " turned " + std::to_string(static_cast<int>(c.turn));
        for (GameObject* r : world().roots())
            if (r->name() != "EventManager") world().destroy(*r);
        engine->runFrames(1);
        make(0.f, 0.f);
        GameObject& prop = world().createObject("Prop");
        prop.setTag(std::string(c.tag));
        prop.transform().setPosition({c.x, -1.5f, 0.f});
        prop.transform().setEulerAngles({0.f, c.turn, 0.f});
        auto& box = prop.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = {4.f, 1.f, 4.f};
        emitter->trigger.enabled = true;
        emitter->trigger.setCollider(0, &box);
        stream->TriggerColliderCount = 1;
        emitter->direction = {0.f, -1.f, 0.f};
        emitter->startSpeed = 3.f;
        emitter->startLifetime = 5.f;
        engine->runFrames(1);
        stream->distance = 0.f;
        for (int g = 0; g < c.grains; ++g) {
            emitter->emit(1);
            engine->runFrames(1);
        }
        const float before = emitter->particle(0).velocity.x;
        engine->runFrames(24); // past the top of the prop
        ASSERT_EQ(emitter->particleCount(), static_cast<std::size_t>(c.grains)) << what;
        const Particle a = emitter->particle(0);
        const float dir = c.turn == 0.f ? 1.f : -1.f;
        if (c.tag == TagName::Conveyor) {
            EXPECT_NEAR(a.velocity.x, dir * SandSpillParticleController::kBeltSpeed, 1e-3f) << what;
        } else if (c.tag == TagName::Fan) {
            EXPECT_NEAR(a.velocity.x, before + dir * SandSpillParticleController::kFanPush, 1e-3f) << what;
        } else if (c.tag == TagName::Bouncer) {
            EXPECT_GT(a.velocity.y, 1.f) << what;
        } else if (c.tag == TagName::Funnel) {
            for (std::size_t g = 0; g < emitter->particleCount(); ++g) {
                const Particle q = emitter->particle(g);
                EXPECT_NEAR(q.position.x, c.x, 1e-3f) << what << ": out of the spout under its middle";
                EXPECT_LT(q.position.y, -2.f) << what << ": below the funnel";
                EXPECT_EQ(q.velocity.x, 0.f) << what;
                EXPECT_LT(q.velocity.y, 0.f) << what;
            }
        } else {
            const Particle b = emitter->particle(1);
            EXPECT_GE(std::fabs(a.velocity.x), SandSpillParticleController::kSplitSpeed - 1e-3f) << what;
            EXPECT_LT(a.velocity.x * b.velocity.x, 0.f) << what << ": both grains went the same way";
        }
    }
}
