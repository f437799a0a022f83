#pragma once

// The small HUD widgets: sand gauges, knife-heart counters and the candy counter of bonus stages.

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <vector>

namespace sb {

// A gauge following SandAmountChanged, with a tick shown while it is exactly full.
class SandFillRatioUI : public Component {
public:
    CompRef<Image> doluluk;
    CompRef<Image> tik;

    void onCreate() override;
    void onFrame() override;
    void SandAmountChanged(EventParam p);
};

// A gauge following SandAmountChanged.
class SandBagFillAmountUI : public Component {
public:
    CompRef<Image> doluluk;

    void onCreate() override;
    void SandAmountChanged(EventParam p);
};

// Holds two image references for designers; no behaviour.
class SandBagDecline : public Component {
public:
    CompRef<Image> doluluk;
    CompRef<Image> tik;
};

// Shows the tears left as " x " and the count.
class KnifeCounts : public Component {
public:
    CompRef<Text> knifeHearts;
    int hearts = 0;

    void onCreate() override;
    void KnifeHearts(EventParam p);
};

// Keeps the tears left; shows nothing itself.
class KnifeHeartsCount : public Component {
public:
    CompRef<Text> knifeHearts;
    int hearts = 0;

    void onCreate() override;
    void KnifeHearts(EventParam p);
};

// Counts candy points of a bonus stage on the text of its own object, and tells the level
// manager (CandyActive, every frame) once none of the stage's candies is left.
class TotalCandyTextController : public Component {
public:
    int toplananSeker = 0;
    std::vector<ObjRef> CandyList;

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onDestroy() override;
    void IsBonusMu(EventParam p);
};

} // namespace sb
