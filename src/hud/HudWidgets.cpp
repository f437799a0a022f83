/*
 * Carries event values into simple HUD gauges and labels. The components subscribe in onCreate;
 * their handlers store the parameter, draw it, or both. Two parts also poll each frame: the tick
 * of SandFillRatioUI follows its gauge, and TotalCandyTextController checks the candies listed at
 * start and raises CandyActive when none is active.
 */
#include "hud/HudWidgets.h"

#include "core/EventManager.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/NumberFormat.h"

namespace sb {

void SandFillRatioUI::onCreate() {
    EventManager::AddListener(EventName::SandAmountChanged, this, &SandFillRatioUI::SandAmountChanged);
}

void SandFillRatioUI::SandAmountChanged(EventParam p) {
    if (Image* g = doluluk.get()) g->setFillAmount(p.ParamFloat);
}

void SandFillRatioUI::onFrame() {
    const Image* g = doluluk.get();
    Image* t = tik.get();
    if (!g || !t) return;
    // An exact comparison: a fill of 0.999 keeps the tick hidden.
    const bool full = g->fillAmount() == 1.f;
    if (t->gameObject().activeSelf() != full) t->gameObject().setActive(full);
}

void SandBagFillAmountUI::onCreate() {
    EventManager::AddListener(EventName::SandAmountChanged, this, &SandBagFillAmountUI::SandAmountChanged);
}

void SandBagFillAmountUI::SandAmountChanged(EventParam p) {
    if (Image* g = doluluk.get()) g->setFillAmount(p.ParamFloat);
}

void KnifeCounts::onCreate() {
    EventManager::AddListener(EventName::KnifeHearts, this, &KnifeCounts::KnifeHearts);
}

void KnifeCounts::KnifeHearts(EventParam p) {
    // Kept even when no label is set.
    hearts = p.ParamInt;
    if (Text* t = knifeHearts.get()) t->text = " x " + formatInt(hearts);
}

void KnifeHeartsCount::onCreate() {
    EventManager::AddListener(EventName::KnifeHearts, this, &KnifeHeartsCount::KnifeHearts);
}

void KnifeHeartsCount::KnifeHearts(EventParam p) {
    hearts = p.ParamInt;
}

void TotalCandyTextController::onCreate() {
    EventManager::AddListener(EventName::IsBonusMu, this, &TotalCandyTextController::IsBonusMu);
    toplananSeker = 0;
}

void TotalCandyTextController::onStart() {
    // The list is taken once, so candies that are inactive now or created later are not watched.
    for (GameObject* candy : gameObject().world()->findGameObjectsWithTag("seker")) {
        if (candy->activeInHierarchy()) CandyList.emplace_back(candy);
    }
}

void TotalCandyTextController::onFrame() {
    for (const ObjRef& candy : CandyList) {
        // One active candy is enough to stop. A candy that no longer exists or sits under an
        // inactive parent counts as gone, and so does an empty list.
        if (const GameObject* go = candy.get(); go && go->activeInHierarchy()) return;
    }
    EventManager::TriggerEvent(EventName::CandyActive);
}

void TotalCandyTextController::onDestroy() {
    EventManager::RemoveListener(EventName::IsBonusMu, this, &TotalCandyTextController::IsBonusMu);
}

void TotalCandyTextController::IsBonusMu(EventParam p) {
    // The parameter is an increment: 5 and then 3 show 8.
    toplananSeker += p.ParamInt;
    if (Text* t = gameObject().getComponent<Text>()) t->text = formatInt(toplananSeker);
}

} // namespace sb
