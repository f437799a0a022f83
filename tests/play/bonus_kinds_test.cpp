// The bonus stages besides the candy one: coins that pay as the sand knocks them away, and
// buckets that pay their multiplier, of which only the first one filled counts.
#include "PlayFixture.h"
#include "hud/UIManager.h"
#include "platform/ui/Text.h"
#include "play/BonusKinds.h"
#include "play/BucketController.h"
#include "play/SandSpillParticleController.h"

using namespace sb;
using namespace sb::test;

namespace {

class BonusKindsTest : public PlayTest {
protected:
    // Initialised after the base constructor has run, so world() already has its engine here.
    GameObject& stage = world().createObject("Stage");

    // Builds a bucket with a multiplier plate below it. Reaching the required 50 % exactly counts
    // as full.
    BucketController& bucket(const char* name, int factor) {
        GameObject& b = world().createObject(name, &stage.transform());
        b.setTag("kova");
        auto& c = b.addComponent<BucketController>();
        c.p = 0.25f;
        c.requiredFillRatio = 50.f;
        // The plate has to stay the bucket's first child: the multiplier test finds it again
        // through child(0).
        GameObject& plate = world().createObject("Plate", &b.transform());
        plate.setTag("multiplier");
        plate.addComponent<BonusMultiplier>().factor = factor;
        return c;
    }
};

TEST_F(BonusKindsTest, AStageWithoutMultipliersIsWonOnceEveryBucketIsFull) {
    // The first bucket sits on the stage object itself and the second on a child, so the check has
    // to take in both places.
    BucketController* buckets[] = {
        &stage.addComponent<BucketController>(),
        &world().createObject("Second", &stage.transform()).addComponent<BucketController>()};
    EXPECT_FALSE(stageBucketsWon(world().createObject("Empty"))) << "no bucket, no win";
    for (BucketController* b : buckets)
        b->requiredFillRatio = 50.f, b->p = 0.25f;
    buckets[0]->m = 2;
    // A frame runs between filling a bucket and asking the stage, so that the bucket can work out
    // its new state. Without multipliers one full bucket out of two is not enough.
    engine->runFrames(1);
    EXPECT_FALSE(stageBucketsWon(stage));
    buckets[1]->m = 2;
    engine->runFrames(1);
    EXPECT_TRUE(stageBucketsWon(stage));
}

TEST_F(BonusKindsTest, ACoinPaysItsValueOnceWhenTheSandKnocksItAway) {
    auto& stream =
        world().createObject("Stream", &stage.transform()).addComponent<SandSpillParticleController>();
    GameObject& coin = world().createObject("Coin", &stage.transform());
    coin.setTag("coin");
    coin.addComponent<BonusCoin>().value = 10;
    GameObject& tally = world().createObject("Tally", &stage.transform());
    Text& text = tally.addComponent<Text>();
    tally.addComponent<BonusCoinTally>();
    // Starting at 5 shows that the coin is added to the balance and not stored over it: 5 + 10 =
    // 15. The tally shows the earned part alone, "+10".
    UIManager::SetGolden(*engine, 5);

    // The collision hook is called directly, so the test does not depend on where simulated grains
    // land.
    stream.onParticleCollision(coin);
    stream.onParticleCollision(coin); // a second grain of the same frame finds it gone
    engine->runFrames(1);
    EXPECT_EQ(UIManager::Golden(*engine), 15);
    EXPECT_FALSE(coin.activeSelf());
    EXPECT_EQ(text.text, "+10");
    EXPECT_EQ(count("IsBonusMu"), 0) << "a coin is no candy: the candy counter does not count it";
}

TEST_F(BonusKindsTest, TheFirstFullBucketIsTheStagesAndPaysItsMultiplier) {
    struct Case {
        const char* name;
        int fillFirst; // 0: the x1 bucket, 1: the x3 one
        // What is left of 100 times the multiplier once the HUD's first 100 are taken off: x3
        // gives 300 - 100 = 200, x1 gives 100 - 100 = 0.
        int extraCoins;
    } const cases[] = {{"the far x3 bucket first", 1, 200}, {"the near x1 bucket first", 0, 0}};
    for (const Case& c : cases) {
        // Both rounds share one stage, so the last round's buckets are destroyed and a frame runs
        // before the new ones are made. `names` is cleared after that frame, which keeps events of
        // the old buckets out of this round's count.
        for (Transform* t : stage.transform().children())
            world().destroy(t->gameObject());
        engine->runFrames(1);
        names.clear();
        BucketController* buckets[] = {&bucket("Near", 1), &bucket("Far", 3)};
        // Back to zero, so that each round's balance is just what its own bucket paid.
        UIManager::SetGolden(*engine, 0);
        engine->runFrames(1);
        EXPECT_FALSE(stageBucketsWon(stage)) << c.name;
        buckets[c.fillFirst]->m = 2; // 50 %: full
        engine->runFrames(2);
        EXPECT_TRUE(stageBucketsWon(stage)) << c.name << ": the chosen bucket alone wins it";
        EXPECT_EQ(count(EventName::LevelCompleted), 1) << c.name;
        EXPECT_EQ(UIManager::Golden(*engine), c.extraCoins) << c.name << " (the HUD pays the first 100)";
        // The other bucket is out: filled later, it neither completes nor pays.
        buckets[1 - c.fillFirst]->m = 4;
        engine->runFrames(3);
        EXPECT_EQ(count(EventName::LevelCompleted), 1) << c.name;
        EXPECT_EQ(UIManager::Golden(*engine), c.extraCoins) << c.name;
        // Checked after the second bucket has been filled too: the choice stays with the first.
        EXPECT_TRUE(buckets[c.fillFirst]
                        ->gameObject()
                        .transform()
                        .child(0)
                        .gameObject()
                        .getComponent<BonusMultiplier>()
                        ->chosen());
    }
}

} // namespace
