#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace sb {

class BucketController;
class Text;

// The bonus stages besides the candy one (docs/content.md, "Bonus stages").

// A gold coin hung in the stream's way on a "Coins" bonus stage (tag "coin", a solid box): the
// first grain that hits it knocks it away and pays `value` coins at once.
class BonusCoin : public Component {
public:
    int value = 10; // designer data

    // Knocked by a grain: paid and gone, once.
    void Knock();
    int paid() const { return paid_; }

private:
    int paid_ = 0;
};

// On a Text: "+N", the coins the stage's knocked coins have paid so far.
class BonusCoinTally : public Component {
public:
    void onFrame() override;
};

// On a "Multiplier" bonus stage each bucket carries one of these (an object tagged "multiplier"
// over it, drawn as its "xN" plate): the first bucket of the stage to reach its requirement is the
// stage's, the others stop filling, and that bucket's completion pays `factor` times the stage's
// 100 coins (the HUD pays the first 100).
class BonusMultiplier : public Component {
public:
    // Designer data.
    int factor = 2;
    CompRef<BucketController> bucket; // none: the bucket of the parent object

    static constexpr int kStageCoins = 100;

    bool chosen() const { return chosen_; }
    BucketController* theBucket() const;

    void onCreate() override;
    void onDestroy() override;
    void onFrame() override;
    void LevelCompleted(EventParam);

private:
    // This bucket becomes the stage's, unless another one already is.
    void choose();

    bool chosen_ = false;
    bool paid_ = false;
};

class GameObject;

// Whether a stage's buckets have done what wins it: every bucket full, or, on a stage whose
// buckets carry multipliers, the chosen one (the others are out of the game). False for a stage
// without buckets.
bool stageBucketsWon(const GameObject& stage);

} // namespace sb
