/*
 * Drives the HUD's smaller widgets with raised events and checks the fill amounts, labels, ticks
 * and stored values that result. Tests call loadMain first and then look up widgets by their scene
 * path, while the candy stage and the knives are built in code under the engine's world. Labels
 * and counters are checked straight after the event; the sand gauges are checked after one more
 * frame, because they depend on which of a frame's two values arrived first or last. Stored
 * settings that a widget should start from have to be written before loadMain.
 */
#include "HudFixture.h"

#include "hud/BucketProgress.h"
#include "hud/HudWidgets.h"
#include "hud/KnifeUnlock.h"
#include "hud/WorldLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

using namespace sb;
using namespace hudtest;

namespace {

TEST_F(HudTest, GaugesHoldTheLastValueOfTheFrameAndTheTickOnlyWhenExactlyFull) {
    loadMain();
    auto* bucket = object("UICanvas/SBFillAndHeartsPanel/BucketGauge").getComponent<SandFillRatioUI>();
    auto* bag = object("UICanvas/SBFillAndHeartsPanel/SandbagGauge").getComponent<SandBagFillAmountUI>();
    ASSERT_TRUE(bucket && bag);
    const struct {
        float bucketFraction, bagFraction;
        bool tick;
    } cases[] = {
        {0.3f, 0.6f, false}, {0.9f, 1.f, true}, {1.f, 0.99f, false}, {0.2f, 1.5f, true}, {0.f, -1.f, false}};
    for (const auto& c : cases) {
        // The level manager raises the bucket value, then the sandbag value.
        raise(EventName::SandAmountChanged, withFloat(c.bucketFraction));
        // Both raises use the same event with nothing to tell bucket from bag, so this second
        // value overwrites the first in both gauges. With 0.9 then 1, both show 1 and the tick
        // appears; with 1 then 0.99, both show 0.99 and it does not.
        raise(EventName::SandAmountChanged, withFloat(c.bagFraction));
        engine.runFrames(1);
        // Values outside 0 to 1 are clamped for display: 1.5 shows as 1 and still earns the tick,
        // -1 shows as 0.
        const float shown = std::min(std::max(c.bagFraction, 0.f), 1.f);
        EXPECT_EQ(bucket->doluluk->fillAmount(), shown);
        EXPECT_EQ(bag->doluluk->fillAmount(), shown);
        EXPECT_EQ(bucket->tik->gameObject().activeSelf(), c.tick) << c.bagFraction;
    }
}

TEST_F(HudTest, BucketGaugeShowsTheBucketsShareOfTheirRequirementWithATickWhenMet) {
    loadMain();
    // The same object also carries SandFillRatioUI. That component ends a frame on the second sand
    // value, while this one has to keep the first, so swapping the two raises below would break
    // the test.
    auto* gauge = object("UICanvas/SBFillAndHeartsPanel/BucketGauge").getComponent<BucketProgressUI>();
    ASSERT_NE(gauge, nullptr);
    // Two buckets of 75 %: the required-fill indicator says 150, the gauge its share.
    raise(EventName::BucketFillCondition, withFloat(150.f));
    // The label rounds down, so 0.998 reads "99 %" and "100 %" appears together with the tick. The
    // first and last rows put a nearly full or full bag beside an unfilled bucket, to show that
    // the bag's value moves neither label nor tick.
    const struct {
        float bucketFraction, bagFraction;
        const char* label;
        bool tick;
    } cases[] = {{0.f, 0.997f, "0 %", false}, {0.42f, 0.6f, "42 %", false}, {0.998f, 0.3f, "99 %", false},
                 {1.f, 0.2f, "100 %", true},  {1.f, 1.f, "100 %", true},    {0.5f, 1.f, "50 %", false}};
    for (const auto& c : cases) {
        raise(EventName::SandAmountChanged, withFloat(c.bucketFraction));
        raise(EventName::SandAmountChanged, withFloat(c.bagFraction));
        engine.runFrames(1);
        EXPECT_FLOAT_EQ(gauge->fill->fillAmount(), c.bucketFraction) << c.label;
        EXPECT_EQ(gauge->label->text, c.label);
        EXPECT_EQ(gauge->tick->activeSelf(), c.tick) << c.label;
    }
    // The gauge is drawn and the indicator's values stay where the UI manager writes them.
    EXPECT_TRUE(object("UICanvas/SBFillAndHeartsPanel/BucketGauge/Progress").activeInHierarchy());
    EXPECT_EQ(ui->WhatBucketFill->text, "150 % ");
}

// The top band names the world of the level in play: worlds of 20 on the level the player sees,
// also where the records wrap (level 201 plays record 1 of 200, in world 11).
TEST_F(HudTest, TheWorldLabelFollowsTheLevelInWorldsOfTwenty) {
    loadMain();
    auto* label = object("UICanvas/TopBand/LevelRow/WorldLabel").getComponent<sb::Text>();
    ASSERT_NE(label, nullptr);
    // The expected numbers follow (level - 1) / 20 + 1 in whole numbers: 20 gives 19 / 20 + 1 = 1,
    // 21 gives 2, and 201 gives 200 / 20 + 1 = 11. Level 0 still has to read as world 1.
    const std::pair<int, const char*> cases[] = {{1, "WORLD 1"},    {20, "WORLD 1"},   {21, "WORLD 2"},
                                                 {200, "WORLD 10"}, {201, "WORLD 11"}, {0, "WORLD 1"}};
    for (const auto& [level, text] : cases) {
        raise(EventName::CurNextLevel, withInt(level));
        EXPECT_EQ(label->text, text) << "level " << level;
    }
}

TEST_F(HudTest, KnifeHeartCountersFollowTheKnife) {
    loadMain();
    // Two components on one object take the same event: one writes the text, the other keeps the
    // plain number. Zero is displayed like any other count.
    auto* counts = object("UICanvas/SBFillAndHeartsPanel/KnifeHearts").getComponent<KnifeCounts>();
    auto* hearts = object("UICanvas/SBFillAndHeartsPanel/KnifeHearts").getComponent<KnifeHeartsCount>();
    raise(EventName::KnifeHearts, withInt(3));
    EXPECT_EQ(counts->knifeHearts->text, " x 3");
    EXPECT_EQ(hearts->hearts, 3);
    raise(EventName::KnifeHearts, withInt(0));
    EXPECT_EQ(counts->knifeHearts->text, " x 0");
    EXPECT_EQ(hearts->hearts, 0);
}

TEST_F(HudTest, CandyCounterAddsPointsAndReportsWhenNoCandyIsLeft) {
    loadMain();
    auto& candyGone = recorder(EventName::CandyActive);
    GameObject& stage = engine.world().createObject("BonusStage");
    std::vector<GameObject*> candies;
    for (int i = 0; i < 4; ++i) {
        GameObject& c = engine.world().createObject("Candy" + std::to_string(i), &stage.transform());
        c.setTag("seker");
        candies.push_back(&c);
    }
    candies[3]->setActive(false); // hidden at the start: not counted, does not hold anything back
    GameObject& counterObj = engine.world().createObject("CandyText", &stage.transform());
    counterObj.addComponent<Text>();
    auto& counter = counterObj.addComponent<TotalCandyTextController>();
    engine.runFrames(1);
    EXPECT_EQ(counter.CandyList.size(), 3u);
    EXPECT_EQ(candyGone.count(), 0);

    // No frame runs inside this loop, so the points add up from the events alone (3 x 10 = 30) and
    // no report is raised until the frames below.
    for (int i = 0; i < 3; ++i) {
        raise(EventName::IsBonusMu, withInt(10));
        candies[static_cast<std::size_t>(i)]->setActive(false);
    }
    EXPECT_EQ(counterObj.getComponent<Text>()->text, "30");
    engine.runFrames(3);
    EXPECT_EQ(candyGone.count(), 3); // every frame once they are all gone

    // The counter is a child of the stage and goes with it, so counter, counterObj and candies
    // must not be used from here on. The raise below has no expectation after it; it passes by not
    // reaching the dead counter.
    engine.world().destroy(stage);
    engine.runFrames(1);
    raise(EventName::IsBonusMu, withInt(10)); // a destroyed counter hears nothing
}

TEST_F(HudTest, KnifeGaugeGrowsAFifthPerCompletedStageAndStaysFull) {
    loadMain();
    auto* gauge = object("UICanvas").getComponent<KinfeSliderDoluluk>();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->knifeDoluluk->fillAmount(), 0.f);
    // The sixth stage leaves the fill at 1 while the stored value keeps growing, 6 x 0.2 = 1.2, as
    // checked after the loop. The comparisons allow a small tolerance because repeated float
    // additions of 0.2 are not exact.
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.f, 1.f};
    for (int stage = 0; stage < 6; ++stage) {
        raise(EventName::LevelCompleted);
        EXPECT_NEAR(gauge->knifeDoluluk->fillAmount(), expected[stage], 1e-6f) << stage;
    }
    EXPECT_NEAR(engine.settings().getFloat("CurrentKnifeSlider"), 1.2f, 1e-5f);
}

TEST_F(HudTest, KnifeGaugeStartsFromTheStoredValue) {
    // Stored before loadMain so that the gauge finds it when the scene starts; no event is raised
    // here.
    engine.settings().setFloat("CurrentKnifeSlider", 0.6f);
    loadMain();
    auto* gauge = object("UICanvas").getComponent<KinfeSliderDoluluk>();
    EXPECT_FLOAT_EQ(gauge->knifeDoluluk->fillAmount(), 0.6f);
}

class SkinTest : public HudTest {
protected:
    // Builds a knife whose children are its skins, created in index order, so child i is skin i.
    // All of them start active, which lets a test see the others being hidden.
    GameObject& knifeWithSkins(int n, const char* tag = "Untagged") {
        GameObject& knife = engine.world().createObject("Knife");
        knife.setTag(tag);
        for (int i = 0; i < n; ++i)
            engine.world().createObject("Skin" + std::to_string(i), &knife.transform());
        return knife;
    }
    static std::vector<bool> shown(const GameObject& knife) {
        std::vector<bool> out;
        for (Transform* c : knife.transform().children())
            out.push_back(c->gameObject().activeSelf());
        return out;
    }
};

TEST_F(SkinTest, EquipShowsExactlyTheChosenSkin) {
    loadMain();
    ItemController* items = ItemController::instance(engine);
    ASSERT_NE(items, nullptr);
    GameObject& knife = knifeWithSkins(4);
    // An index outside the four skins, 4 or -1, hides them all instead of leaving the previous one
    // visible.
    const struct {
        int index;
        std::vector<bool> expected;
    } cases[] = {{2, {false, false, true, false}},
                 {0, {true, false, false, false}},
                 {4, {false, false, false, false}},
                 {-1, {false, false, false, false}}};
    for (const auto& c : cases) {
        items->Equip(knife, c.index);
        EXPECT_EQ(shown(knife), c.expected) << c.index;
    }

    // equips receives no knife, only an index, so this one carries the tag by which it is found;
    // the earlier knife is "Untagged".
    GameObject& pivot = knifeWithSkins(3, "bicakpivot");
    items->equips(1);
    // The extra parentheses keep the commas in the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(shown(pivot), (std::vector<bool>{false, true, false}));
}

TEST_F(SkinTest, UnlockBooksTheNextKnifeAndASecondControllerTakesOver) {
    loadMain();
    ItemController* first = ItemController::instance(engine);
    // Two sprites but a single owned picture: the second unlock has no slot to fill, yet must
    // still be booked and must leave slot 0 on "knife_1".
    first->KnifeSprite = {"knife_1", "knife_2"};
    GameObject& pics = engine.world().createObject("Owned");
    first->KnifeOwned = {
        CompRef<Image>(&engine.world().createObject("A", &pics.transform()).addComponent<Image>())};
    raise(EventName::knifeSliderFull);
    raise(EventName::knifeSliderFull);
    EXPECT_EQ(ItemController::Knife(engine), 2);
    // The stored string holds just the latest unlock, while ownedItems collects both.
    EXPECT_EQ(ItemController::KnifeImages(engine), ":2");
    EXPECT_EQ(first->ownedItems, (std::vector<int>{1, 2}));
    EXPECT_EQ(first->KnifeOwned[0]->sprite, "knife_1");

    auto& second = engine.world().createObject("Items2").addComponent<ItemController>();
    EXPECT_EQ(ItemController::instance(engine), &second);
    EXPECT_TRUE(first->isDestroyed());
}

} // namespace
