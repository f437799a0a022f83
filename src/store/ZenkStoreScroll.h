#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/time/Routine.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace sb {

// Turns a store page's sideways scroll view into a paged one: lays the active panels out one
// page width apart and, after a drag or on Scroll, snaps the content so one panel fills the
// screen. Panel j rests at x = defaultPosX - W * j. The snap and the start-up wait run on
// real time: the store pauses the game while it is open.
class ZenkStoreScroll : public Component {
public:
    static constexpr float kSnapTolerance = 20.f;
    // After its first frame the page reads its rest position again once this has passed.
    static constexpr float kSettleSeconds = 0.25f;

    CompRef<RectTransform> canvasRect;
    CompRef<RectTransform> contentParent;
    float scrollSpeed = 5.f;
    float referenceScreenWidth = 0.f;
    CompRef<ScrollRect> scrollRect;
    float defaultPosX = 0.f;
    bool scrollWorking = false;
    int contentCount = 0;
    bool ready = false;

    void onCreate() override;
    void onStart() override;
    void onEnable() override;
    void onDisable() override;
    void onEndDrag(const PointerEventData& data) override;

    // Snaps to the previous panel (backward) or the next; ignored while a snap runs.
    void Scroll(bool backward);

    float contentX() const;

private:
    void ResetPosition();
    void SetContentAlignment();
    Routine ScrollCo(int dir, float beginDiff);
    Routine ReadDefaultPositionLater();
    float restPosition(int j) const { return defaultPosX - referenceScreenWidth * static_cast<float>(j); }
};

} // namespace sb
