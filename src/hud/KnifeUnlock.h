#pragma once

// The knife-unlock gauge, and the controller that shows knife skins and books the knives
// unlocked through the gauge.

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"

#include <string>
#include <vector>

namespace sb {

// Grows by 0.2 with every completed stage (knifeSliderCount); the value is stored and only grows.
class KinfeSliderDoluluk : public Component {
public:
    CompRef<Image> knifeDoluluk;

    static float KnifeSliderDoluluk(EngineContext& engine);
    static void SetKnifeSliderDoluluk(EngineContext& engine, float value);

    void onCreate() override;
    void onStart() override;
    void knifeSliderCount(EventParam p);
};

class ItemController : public Component {
public:
    std::vector<int> ownedItems;
    std::vector<std::string> KnifeSprite; // sprite names, by position
    std::vector<CompRef<Image>> KnifeOwned;

    // The registered controller, or null.
    static ItemController* instance(EngineContext& engine);
    static int Knife(EngineContext& engine);
    static void SetKnife(EngineContext& engine, int value);
    static std::string KnifeImages(EngineContext& engine);
    static void SetKnifeImages(EngineContext& engine, const std::string& value);

    void onCreate() override;
    void onDestroy() override;

    // Shows skin `index` of `knife`: every active child off, then child `index` on. An index
    // outside the children leaves them all off.
    void Equip(GameObject& knife, int index);
    // The same on the object tagged "bicakpivot".
    void equips(int index);
    void knifeSliderFull(EventParam p);
};

} // namespace sb
