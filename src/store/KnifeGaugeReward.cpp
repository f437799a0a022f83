/*
 * Turns a stage-completed event into a one-time knife prize. The event handler just sets a flag
 * and hides the badge; the next onFrame reads the gauge, grants the item, raises knifeSliderFull
 * and fills in the panel. Whether the prize was paid is not stored here: the start caption and the
 * frame check both ask ItemController::Knife.
 */
#include "store/KnifeGaugeReward.h"

#include "core/EventManager.h"
#include "hud/KnifeUnlock.h"
#include "platform/scene/GameObject.h"
#include "store/ZenkItems.h"
#include "store/ZenkPlayer.h"

namespace sb {

namespace {
// The gauge adds 0.2 in 32-bit steps: five of them come to 1 within rounding.
constexpr float kFull = 0.999f;

bool paidOut(EngineContext& engine) {
    return ItemController::Knife(engine) > 0;
}
} // namespace

void KnifeGaugeReward::onCreate() {
    EventManager::AddListener(EventName::knifeSliderCount, this, &KnifeGaugeReward::knifeSliderCount);
}

void KnifeGaugeReward::onDestroy() {
    EventManager::RemoveListener(EventName::knifeSliderCount, this, &KnifeGaugeReward::knifeSliderCount);
}

void KnifeGaugeReward::onStart() {
    if (Text* t = caption.get(); t && paidOut(engine())) t->text = wonCaption;
}

void KnifeGaugeReward::knifeSliderCount(EventParam) {
    pending_ = true;
    if (GameObject* b = badge.get()) b->setActive(false);
}

void KnifeGaugeReward::onFrame() {
    if (!pending_) return;
    // Cleared before any early return, so several events in one frame cost a single check and a
    // partly filled gauge waits for the next event.
    pending_ = false;
    if (paidOut(engine()) || KinfeSliderDoluluk::KnifeSliderDoluluk(engine()) < kFull) return;
    const ZenkPlayer& player = ZenkPlayer::Instance(engine());
    const ZenkItemData* won = nullptr;
    for (const ZenkItemData* item : ZenkItems::Instance(engine()).GetItemsByCategory(CategoryMain::Knife)) {
        if (!player.IsOwned(item->itemID)) {
            won = item;
            break;
        }
    }
    if (!won) return; // every knife is owned already: nothing to win, the gauge stays full
    // Granted before the event goes out, so its listeners already find the knife owned.
    won->OwnItem(engine());
    EventManager::TriggerEvent(EventName::knifeSliderFull);
    if (Image* icon = badgeIcon.get()) icon->sprite = won->itemIcon;
    if (GameObject* b = badge.get()) b->setActive(true);
    if (Text* t = caption.get()) t->text = wonCaption;
}

} // namespace sb
