// A purchase (coins, the item, its equip) and an equip change (the old item off, the new one on)
// each reach the stored settings in one commit: a kill at any moment keeps all of it or none.

#include "StoreTestSupport.h"
#include "hud/UIManager.h"
#include "store/ZenkItems.h"
#include "store/ZenkPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sb;
using namespace storetest;

namespace {

constexpr int kPrice = 10;
constexpr int kStartGold = 1000;
constexpr int kItems = 20; // bought in the child, ids 2..21; id 1 is owned and equipped at start

std::unique_ptr<Engine> engineOver(const fs::path& content, const fs::path& data) {
    Engine::Options o;
    o.contentDir = content;
    o.dataDir = data;
    auto e = std::make_unique<Engine>(o);
    registerUiTypes(e->registry());
    registerHudTypes(e->registry());
    registerStoreTypes(e->registry());
    return e;
}

[[noreturn]] void buyAndSwitchForever(const fs::path& content, const fs::path& data, int ready) {
    auto e = engineOver(content, data);
    ZenkItems& items = ZenkItems::Instance(*e);
    (void)ZenkPlayer::Instance(*e);
    const char go = 1;
    (void)!::write(ready, &go, 1);
    for (int id = 2; id < 2 + kItems; ++id)
        items.GetItemByID(id)->TryToBuy(*e, true);
    for (int k = 0;; ++k)
        items.GetItemByID(1 + k % (kItems + 1))->Use(*e);
}

TEST(PurchaseAtomicity, AKillNeverSplitsAPurchaseOrAnEquipChange) {
    TempContent content;
    content.payments();
    content.category("KC", "Knife", "Common", "Coin", kPrice);
    for (int id = 1; id < 2 + kItems; ++id)
        content.item(id, "KC", "Coin", kPrice, true, true);

    for (int round = 0; round < 12; ++round) {
        const fs::path data = content.dir / ("data" + std::to_string(round));
        {
            auto e = engineOver(content.dir, data);
            UIManager::SetGolden(*e, kStartGold + kPrice);
            ZenkItems::Instance(*e).GetItemByID(1)->TryToBuy(*e, true);
        }
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) buyAndSwitchForever(content.dir, data, pipeFds[1]);
        char go = 0;
        ASSERT_EQ(::read(pipeFds[0], &go, 1), 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // Spread over the purchases and into the equip changes after them.
        std::this_thread::sleep_for(std::chrono::microseconds((round * 7919) % 60000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        Log log;
        StoredSettings stored;
        ASSERT_TRUE(stored.open(data, log));
        const int gold = stored.getInt(UIManager::kGoldKey, -1);
        const auto inventory = ZenkPlayer::parse(stored.getString(ZenkPlayer::kStoreKey));
        const auto owned = static_cast<int>(inventory.entries.size());
        const auto equipped = std::count_if(inventory.entries.begin(), inventory.entries.end(),
                                            [](const OwnedItem& e) { return e.isEquipped; });
        EXPECT_EQ(gold + kPrice * (owned - 1), kStartGold) << "round " << round << ": " << owned << " owned";
        EXPECT_EQ(equipped, 1) << "round " << round << ": " << stored.getString(ZenkPlayer::kStoreKey);
    }
}

} // namespace
