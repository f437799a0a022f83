#include "hud/CoinCounter.h"

#include "platform/audio/SoundCues.h"
#include "platform/input/Input.h"
#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"
#include "platform/ui/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sb {

bool CoinCounter::read(long long& value) const {
    const Text* s = source.get();
    if (!s || s->text.empty()) return false;
    const char* b = s->text.data();
    const char* e = b + s->text.size();
    // The whole text must be one integer: "120" is read, while "120 x" or a number too large for
    // the type is refused.
    const auto [p, ec] = std::from_chars(b, e, value);
    return ec == std::errc() && p == e;
}

void CoinCounter::show(long long value) {
    shown_ = value;
    if (Text* t = gameObject().getComponent<Text>()) {
        std::string text = formatInt(value);
        if (t->text != text) t->text = std::move(text);
    }
}

void CoinCounter::onStart() {
    long long v = 0;
    // If nothing is readable yet, the state stays at 0 and the first later balance counts up from
    // there.
    if (!read(v)) return;
    from_ = target_ = v;
    show(v);
}

void CoinCounter::onFrame() {
    long long v = 0;
    if (!read(v)) return;
    const double now = time().unscaledTime;
    if (v != target_) {
        target_ = v;
        if (v < shown_) {
            // A loss (a purchase) shows at once.
            from_ = v;
            show(v);
            return;
        }
        // A further gain while counting goes on from what is shown.
        from_ = shown_;
        since_ = now;
        presses_ = input().presses();
    }
    if (shown_ == target_) return;
    if (input().presses() != presses_) {
        show(target_); // a tap: the count is done
        return;
    }
    const double t = duration > 0.f ? (now - since_ - delay) / duration : 1.0;
    if (t <= 0.0) return;
    if (t >= 1.0) {
        show(target_);
        return;
    }
    const double ease = 1.0 - (1.0 - t) * (1.0 - t);
    const long long before = shown_;
    show(from_ + static_cast<long long>(std::floor(static_cast<double>(target_ - from_) * ease)));
    // Counting up ticks, a few times a second rather than once per coin.
    if (shown_ != before && now - lastTick_ >= 0.07) {
        lastTick_ = now;
        SoundCues::of(engine()).cue("coin", 0.5f);
    }
}

} // namespace sb
