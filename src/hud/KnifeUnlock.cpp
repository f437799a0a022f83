/*
 * Keeps the progress towards the next knife and the knives already won in the stored settings, and
 * shows both. The gauge component adds a step to the stored value on each knifeSliderCount and
 * redraws from the store. The controller reacts to knifeSliderFull by raising the stored knife
 * count and filling in sprites, and separately switches the visible skin under a knife object. The
 * latest controller created is the one that instance returns.
 */
#include "hud/KnifeUnlock.h"

#include "core/EventManager.h"
#include "core/StoredKeys.h"
#include "core/TagName.h"
#include "platform/context/EngineContext.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/storage/StoredSettings.h"
#include "platform/ui/NumberFormat.h"

namespace sb {

namespace {
// Held by the engine rather than by a component, so the static instance lookup works without an
// object at hand.
struct ItemControllerState {
    CompRef<ItemController> instance;
};
} // namespace

float KinfeSliderDoluluk::KnifeSliderDoluluk(EngineContext& engine) {
    return engine.settings().getFloat(StoredKey::CurrentKnifeSlider, 0.f);
}

void KinfeSliderDoluluk::SetKnifeSliderDoluluk(EngineContext& engine, float value) {
    engine.settings().setFloat(StoredKey::CurrentKnifeSlider, value);
}

void KinfeSliderDoluluk::onCreate() {
    EventManager::AddListener(EventName::knifeSliderCount, this, &KinfeSliderDoluluk::knifeSliderCount);
}

void KinfeSliderDoluluk::onStart() {
    if (Image* g = knifeDoluluk.get()) g->setFillAmount(KnifeSliderDoluluk(engine()));
}

void KinfeSliderDoluluk::knifeSliderCount(EventParam) {
    SetKnifeSliderDoluluk(engine(), KnifeSliderDoluluk(engine()) + 0.2f);
    if (Image* g = knifeDoluluk.get()) g->setFillAmount(KnifeSliderDoluluk(engine()));
}

ItemController* ItemController::instance(EngineContext& engine) {
    return engine.classState<ItemControllerState>().instance.get();
}

int ItemController::Knife(EngineContext& engine) {
    return engine.settings().getInt(StoredKey::OpenKnifes, 0);
}
void ItemController::SetKnife(EngineContext& engine, int value) {
    engine.settings().setInt(StoredKey::OpenKnifes, value);
}
std::string ItemController::KnifeImages(EngineContext& engine) {
    return engine.settings().getString(StoredKey::KnifeImage, "0");
}
void ItemController::SetKnifeImages(EngineContext& engine, const std::string& value) {
    engine.settings().setString(StoredKey::KnifeImage, value);
}

void ItemController::onCreate() {
    EventManager::AddListener(EventName::knifeSliderFull, this, &ItemController::knifeSliderFull);
    auto& st = engine().classState<ItemControllerState>();
    // The newest controller wins: an older one is destroyed and the reference moves to this one.
    if (ItemController* older = st.instance.get(); older && older != this)
        gameObject().world()->destroy(*older);
    st.instance = CompRef<ItemController>(this);
}

void ItemController::onDestroy() {
    auto& st = engine().classState<ItemControllerState>();
    // A replaced controller must not clear the reference its successor has already taken.
    if (st.instance.get() == this) st.instance = CompRef<ItemController>();
}

void ItemController::Equip(GameObject& knife, int index) {
    const auto skins = knife.transform().children();
    for (Transform* skin : skins) {
        if (skin->gameObject().activeSelf()) skin->gameObject().setActive(false);
    }
    // With three skins, index 2 shows the last one, while 3 or -1 shows none. The sign is tested
    // first because a negative index would turn into a huge one in the cast.
    if (index >= 0 && static_cast<std::size_t>(index) < skins.size())
        skins[static_cast<std::size_t>(index)]->gameObject().setActive(true);
}

void ItemController::equips(int index) {
    GameObject* pivot = gameObject().world()->findWithTag(TagName::KnifePivot);
    if (!pivot) {
        engine().log().warning("ItemController: no object tagged \"bicakpivot\" to show skin " +
                               formatInt(index) + " on");
        return;
    }
    Equip(*pivot, index);
}

void ItemController::knifeSliderFull(EventParam) {
    // With 2 stored, k is 3: the count becomes 3, the image string ":3", and 3 joins ownedItems.
    const int k = Knife(engine()) + 1;
    SetKnife(engine(), k);
    SetKnifeImages(engine(), ":" + formatInt(k));
    ownedItems.push_back(k);
    // Goes by how many items are owned, not by their numbers: two entries fill images 0 and 1. The
    // shortest of the three lists ends the loop, so none is read past its end.
    for (std::size_t i = 0; i < ownedItems.size() && i < KnifeOwned.size() && i < KnifeSprite.size(); ++i) {
        if (Image* img = KnifeOwned[i].get()) img->sprite = KnifeSprite[i];
    }
}

} // namespace sb
