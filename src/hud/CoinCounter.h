#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Text.h"

#include <cstdint>

namespace sb {

// A coin balance that counts up. It shows what `source` shows (the label the UI manager writes
// the balance into), but when the balance grows it waits `delay` seconds (the coins are still
// flying) and then counts up to it over `duration`. A lower balance (a purchase) shows at once,
// and so does the whole gain at a tap. Real time: the counting carries on while the game is
// paused.
class CoinCounter : public Component {
public:
    CompRef<Text> source;
    float delay = 0.f;
    float duration = 0.5f;

    void onStart() override;
    void onFrame() override;

    long long shown() const { return shown_; }

private:
    bool read(long long& value) const;
    void show(long long value);

    long long shown_ = 0;
    long long from_ = 0;
    long long target_ = 0;
    double since_ = 0.0; // when the count towards target_ began, delay included
    double lastTick_ = -1.0;
    std::uint64_t presses_ = 0; // the input's presses when the count began
};

} // namespace sb
