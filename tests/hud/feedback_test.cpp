#include "HudFixture.h"

#include "hud/CoinBurst.h"
#include "hud/CoinCounter.h"
#include "hud/KnifeUnlock.h"
#include "hud/MusicSwitch.h"
#include "hud/TutorialHand.h"
#include "platform/audio/SoundCues.h"
#include "platform/input/Input.h"
#include "platform/ui/DrawList.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "store/ZenkItems.h"
#include "store/ZenkPlayer.h"

#include <glm/geometric.hpp>

using namespace sb;
using namespace hudtest;

// The HUD's feedback: coins that fly to the counter, a counter that counts up to the balance,
// a tutorial hand that draws its gesture.

namespace {

// Screen space, like the rectangles in the draw list, so distances between the two can be compared
// directly.
glm::vec2 centre(const RectTransform& rt) {
    const Rect r = rt.screenRect();
    return {r.x + r.width / 2.f, r.y + r.height / 2.f};
}

TEST_F(HudTest, CoinCounterCountsUpToAGainAfterItsDelayAndShowsALossAtOnce) {
    loadMain();
    GameObject& sourceObj = engine.world().createObject("Balance");
    Text& source = sourceObj.addComponent<Text>();
    source.text = "40";
    GameObject& shownObj = engine.world().createObject("Shown");
    Text& shown = shownObj.addComponent<Text>();
    CoinCounter& counter = shownObj.addComponent<CoinCounter>();
    counter.source = CompRef<Text>(&source);
    counter.delay = 0.5f;
    counter.duration = 0.5f;
    engine.runFrames(1);
    EXPECT_EQ(shown.text, "40"); // what there is at the start shows at once

    source.text = "140";
    std::vector<long long> seen;
    // Delay and duration take 30 frames each, so 70 frames cover both with 10 to spare. Index 25
    // is read after 26 frames, inside the delay; index 45 after 46 frames, about halfway through
    // the count from 40 to 140.
    for (int f = 0; f < 70; ++f) {
        engine.runFrames(1);
        seen.push_back(counter.shown());
    }
    EXPECT_EQ(seen[25], 40) << "still waiting for the coins at 0.42 s";
    EXPECT_GT(seen[45], 40);
    EXPECT_LT(seen[45], 140);
    // The shown number may pause but must not step back on its way up.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(shown.text, "140");

    source.text = "90"; // spent in the store
    engine.runFrames(1);
    EXPECT_EQ(shown.text, "90");
    source.text = "not a number"; // nothing to show: the last value stays
    engine.runFrames(1);
    EXPECT_EQ(shown.text, "90");
}

TEST_F(HudTest, CompletingAStageSendsCoinsFromTheRewardToTheCounterWhichCountsUp) {
    loadMain();
    const std::string panel = "UICanvas/CompletedFinishPanel";
    auto* burst = object(panel + "/CoinFly").getComponent<CoinBurst>();
    ASSERT_NE(burst, nullptr);
    // Both ends are read once, before the event, and stay the fixed points that coin distances are
    // measured against.
    const glm::vec2 from = centre(*burst->from), to = centre(*burst->to);
    raise(EventName::LevelCompleted);
    ASSERT_TRUE(active(panel));

    // Every drawn coin lies on the way; the first ones start at the reward, the last arrive.
    float nearestStart = 1e9f, nearestEnd = 1e9f;
    int drawnFrames = 0;
    // Covers the whole flight plus five frames, so that the last coins are gone before the check
    // for leftovers: 1.25 s would give 75 + 5 = 80 frames.
    const int frames = static_cast<int>(std::ceil(burst->totalSeconds() * 60.f)) + 5;
    for (int f = 0; f < frames; ++f) {
        engine.runFrames(1);
        bool any = false;
        for (const UiDrawItem& item : collectUiDrawList(engine)) {
            // The name test is a prefix match, which CoinTarget and CoinsShown would pass too; the
            // parent test keeps only what hangs directly under CoinFly.
            if (item.object->name().rfind("Coin", 0) != 0 ||
                item.object->transform().parent() != &object(panel + "/CoinFly").transform())
                continue;
            any = true;
            const glm::vec2 c{item.screen.x + item.screen.width / 2.f,
                              item.screen.y + item.screen.height / 2.f};
            // Both minimums start at 1e9, so a burst that draws nothing fails the distance checks
            // instead of passing them.
            nearestStart = std::min(nearestStart, glm::length(c - from));
            nearestEnd = std::min(nearestEnd, glm::length(c - to));
        }
        drawnFrames += any ? 1 : 0;
    }
    EXPECT_LT(nearestStart, 20.f);
    EXPECT_LT(nearestEnd, 20.f);
    // Coins must be visible for more than a third of a second, not just flash up at the two ends.
    EXPECT_GT(drawnFrames, 20);
    // Stricter than the filter above: no child of CoinFly may be drawn, whatever its name.
    for (const UiDrawItem& item : collectUiDrawList(engine))
        EXPECT_NE(item.object->transform().parent(), &object(panel + "/CoinFly").transform())
            << "a coin is left";

    // The counters show the balance once the coins are in; the panel's sits over the HUD's.
    engine.runFrames(30);
    EXPECT_EQ(text("UICanvas/TopBand/CoinGroup/CoinsShown"), "100");
    EXPECT_EQ(text(panel + "/CoinTarget/Count"), "100");
    EXPECT_EQ(object(panel + "/CoinTarget").getComponent<RectTransform>()->screenRect(),
              object("UICanvas/TopBand/CoinGroup").getComponent<RectTransform>()->screenRect());
}

bool cued(Engine& e, std::string_view clip) {
    const SoundCues& q = SoundCues::of(e);
    for (std::size_t i = 0; i < q.count; ++i)
        if (clip == q.pending[i].clip) return true;
    return false;
}

// The bonus coins paid after a rewarded ad fly from the middle of the screen to the balance and
// are gone within 0.6 s; the stars of a completed stage and the coins counting up sound.
TEST_F(HudTest, BonusCoinsFlyToTheBalanceAndTheRewardsSound) {
    loadMain();
    GameObject& burstObject = object("UICanvas/RewardCoins").transform().find("Burst")->gameObject();
    auto* burst = burstObject.getComponent<CoinBurst>();
    ASSERT_NE(burst, nullptr);
    EXPECT_LT(burst->totalSeconds(), 0.6f);
    raise(EventName::LevelCompleted);
    EXPECT_TRUE(cued(engine, "stars"));
    SoundCues::of(engine).count = 0;
    raise(EventName::CollectCoins);
    EXPECT_TRUE(burstObject.activeSelf());
    const glm::vec2 to = centre(*burst->to);
    float nearestEnd = 1e9f;
    const int frames = static_cast<int>(std::ceil(burst->totalSeconds() * 60.f)) + 2;
    for (int f = 0; f < frames; ++f) {
        engine.runFrames(1);
        for (const UiDrawItem& item : collectUiDrawList(engine))
            if (item.object->transform().parent() == &burstObject.transform())
                nearestEnd =
                    std::min(nearestEnd, glm::length(glm::vec2(item.screen.x + item.screen.width / 2.f,
                                                               item.screen.y + item.screen.height / 2.f) -
                                                     to));
    }
    EXPECT_LT(nearestEnd, 20.f) << "no coin reached the balance";
    EXPECT_FALSE(burstObject.activeSelf());
    engine.runFrames(60);
    EXPECT_EQ(text("UICanvas/TopBand/CoinGroup/CoinsShown"), "300");
    EXPECT_TRUE(cued(engine, "coin"));
}

// A tap while coins fly ends the flight: no coin is drawn from the next frame on, the reward's
// layer is hidden, and the balance shows its new value at once instead of counting up. Both
// flights: the completed card's coins and the rewarded ad's bonus coins.
TEST_F(HudTest, ATapEndsTheCoinFlightAndTheCountUp) {
    loadMain();
    const std::string panel = "UICanvas/CompletedFinishPanel";
    GameObject& rewardLayer = object("UICanvas/RewardCoins").transform().find("Burst")->gameObject();
    const struct {
        const char* what;
        GameObject* layer;
        std::string_view event;
        const char* balance;
    } cases[] = {
        {"the card's coins", &object(panel + "/CoinFly"), EventName::LevelCompleted, "100"},
        {"the bonus coins", &rewardLayer, EventName::CollectCoins, "300"},
    };
    auto coinsDrawn = [&](const GameObject& layer) {
        int n = 0;
        for (const UiDrawItem& item : collectUiDrawList(engine))
            n += item.object->transform().parent() == &layer.transform();
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        raise(c.event);
        int frames = 0;
        while (coinsDrawn(*c.layer) == 0 && frames++ < 120)
            engine.runFrames(1);
        ASSERT_GT(coinsDrawn(*c.layer), 0) << "no coin flies";
        EXPECT_NE(text("UICanvas/TopBand/CoinGroup/CoinsShown"), c.balance)
            << "counted before the coins are in";
        // A tap on the card's dimmed backdrop, away from its buttons.
        engine.input().push({PointerPhase::Down, 0, {10.f, 480.f}});
        engine.input().push({PointerPhase::Up, 0, {10.f, 480.f}});
        engine.runFrames(1);
        EXPECT_EQ(coinsDrawn(*c.layer), 0);
        EXPECT_EQ(text("UICanvas/TopBand/CoinGroup/CoinsShown"), c.balance);
        if (c.layer == &rewardLayer) {
            EXPECT_FALSE(rewardLayer.activeSelf());
        }
    }
}

// The music switch keeps its own stored value and shows it.
TEST_F(HudTest, MusicSwitchTogglesItsStoredValueAndImages) {
    loadMain();
    auto* music = engine.world().findObjectOfType<MusicSwitch>(true);
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(MusicSwitch::on(engine)); // on by default
    music->Toggle();
    EXPECT_EQ(engine.settings().getInt("MusicOn", 1), 0);
    EXPECT_FALSE(music->onImage->enabled());
    EXPECT_TRUE(music->offImage->enabled());
    music->Toggle();
    EXPECT_EQ(engine.settings().getInt("MusicOn", 0), 1);
    EXPECT_TRUE(music->onImage->enabled());
}

TEST_F(HudTest, TutorialHandDrawsItsDragAndStartsAgain) {
    loadMain();
    auto prefab = engine.resources().loadTemplate("props/Tutorial1");
    ASSERT_TRUE(prefab);
    GameObject& overlay = engine.world().instantiate(*prefab);
    engine.runFrames(1);
    auto* rt = overlay.transform().find("Hand")->gameObject().getComponent<RectTransform>();
    const auto* hand = rt->gameObject().getComponent<TutorialHand>();
    ASSERT_NE(hand, nullptr);
    const glm::vec2 start{150.f, 120.f};
    float minX = 1e9f, maxX = -1e9f;
    bool backAtStart = false;
    // Two full cycles: a cycle of 1.5 s would give 90 * 2 = 180 frames. The second one is needed
    // to see the hand start over.
    for (int f = 0; f < static_cast<int>(hand->cycleSeconds * 60.f) * 2; ++f) {
        engine.runFrames(1);
        EXPECT_FLOAT_EQ(rt->anchoredPosition.y, start.y);
        minX = std::min(minX, rt->anchoredPosition.x);
        maxX = std::max(maxX, rt->anchoredPosition.x);
        // Counts only after the first cycle, since the hand also stands at the start when it
        // begins. The comparison is exact, so the hand must rest on the start for at least one
        // sampled frame.
        backAtStart = backAtStart || (f > hand->cycleSeconds * 60.f && rt->anchoredPosition.x == start.x);
    }
    // One unit of slack, because a sampled frame need not fall exactly on the far end of the drag.
    // The exact maximum below means the hand never goes right of its start.
    EXPECT_NEAR(minX, start.x + hand->travel.x, 1.f);
    EXPECT_FLOAT_EQ(maxX, start.x);
    EXPECT_TRUE(backAtStart);
}

} // namespace

namespace {

TEST_F(HudTest, AFullKnifeGaugeWinsTheFirstKnifeNotOwnedOnce) {
    loadMain();
    const std::string card = "UICanvas/CompletedFinishPanel/Card";
    ZenkPlayer& player = ZenkPlayer::Instance(engine);
    player.OwnItem(0); // the first knife is owned already: the next one is won
    for (int stage = 1; stage <= 6; ++stage) {
        raise(EventName::knifeSliderCount);
        engine.runFrames(1);
        SCOPED_TRACE(stage);
        EXPECT_EQ(active(card + "/KnifeWon"), stage == 5);
        EXPECT_EQ(player.IsOwned(1), stage >= 5);
        EXPECT_EQ(player.ownedItems().size(), stage >= 5 ? 2u : 1u) << "one knife, once";
    }
    EXPECT_TRUE(player.isEquipped(1));
    EXPECT_EQ(ItemController::Knife(engine), 1); // the unlock bookkeeping ran once
    EXPECT_EQ(object(card + "/KnifeWon/Knife").getComponent<Image>()->sprite, "knife_01");
    EXPECT_EQ(text(card + "/KnifeGauge/Caption"), "KNIFE WON");
}

TEST_F(HudTest, AFullKnifeGaugeWinsNothingWhenEveryKnifeIsOwned) {
    loadMain();
    ZenkPlayer& player = ZenkPlayer::Instance(engine);
    for (const ZenkItemData* k : ZenkItems::Instance(engine).GetItemsByCategory(CategoryMain::Knife))
        player.OwnItem(k->itemID);
    const std::size_t owned = player.ownedItems().size();
    for (int stage = 1; stage <= 5; ++stage) {
        raise(EventName::knifeSliderCount);
        engine.runFrames(1);
    }
    EXPECT_FALSE(active("UICanvas/CompletedFinishPanel/Card/KnifeWon"));
    EXPECT_EQ(player.ownedItems().size(), owned);
    EXPECT_EQ(ItemController::Knife(engine), 0);
}

} // namespace
