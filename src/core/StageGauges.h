#pragma once

namespace sb {

// What the level manager reads of a stage's buckets. The bucket component of the play
// implements it, so the framework does not depend on the play code.
class BucketGauge {
public:
    virtual ~BucketGauge() = default;
    virtual float RequiredFillRatio() const = 0; // percent
    virtual float GetFillRatio() const = 0;      // min(current, required)
    virtual bool IsFull() const = 0;
};

// What the level manager reads of a stage's sandbags.
class SandbagGauge {
public:
    virtual ~SandbagGauge() = default;
    virtual float RemainingSand() const = 0;
    virtual float InitialSand() const = 0;
};

} // namespace sb
