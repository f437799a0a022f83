/*
 * Builds, loads and samples curves made of keyframes. Keys enter a curve only through addKey,
 * which keeps them sorted with one key per time; evaluate relies on this for its binary search and
 * for a segment length above zero. The loader collects keys in a separate list and assigns the
 * curve at the very end, so a failed load leaves the target as it was.
 */
#include "platform/anim/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace sb {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    for (const Keyframe& k : keys)
        addKey(k);
}

// Equal slopes at both ends reduce the cubic to a straight line. With t0 == t1 the slope is 0,
// which avoids the division, and the second key replaces the first, leaving v1 everywhere.
AnimationCurve AnimationCurve::linear(float t0, float v0, float t1, float v1) {
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.f;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::constant(float t0, float t1, float value) {
    return AnimationCurve({{t0, value, 0.f, 0.f}, {t1, value, 0.f, 0.f}});
}

void AnimationCurve::addKey(const Keyframe& k) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), k.time,
                               [](const Keyframe& a, float t) { return a.time < t; });
    if (it != keys_.end() && it->time == k.time) {
        *it = k;
    } else {
        keys_.insert(it, k);
    }
}

float AnimationCurve::evaluate(float t) const {
    if (keys_.empty()) return 0.f;
    // NaN passes both range checks below and would make the search return end(), so it must be
    // caught here.
    if (std::isnan(t)) return keys_.front().value;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    // t now lies strictly inside the curve, so both neighbours exist. A t equal to a key's time
    // picks the segment starting there.
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](float v, const Keyframe& k) { return v < k.time; });
    const Keyframe& b = *hi;
    const Keyframe& a = *(hi - 1);
    const float span = b.time - a.time;
    // Must come before the blend, where an infinite tangent would give an infinite or NaN result.
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    // Keys (0, 0) and (2, 10) with zero tangents at t = 0.5: s = 0.25, h01 = 0.15625, result
    // 1.5625. Tangents are slopes per unit of time, hence the factor span.
    const float s = (t - a.time) / span;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2.f * s3 - 3.f * s2 + 1.f;
    const float h10 = s3 - 2.f * s2 + s;
    const float h01 = -2.f * s3 + 3.f * s2;
    const float h11 = s3 - s2;
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

namespace {
// Infinite values are refused, so step segments can only be made in code, not loaded.
bool number(const json& j, float& out) {
    if (!j.is_number()) return false;
    out = j.get<float>();
    return std::isfinite(out);
}
} // namespace

void FieldCodec<AnimationCurve>::load(AnimationCurve& out, const json& j, LoadContext& ctx) {
    if (!j.is_array()) return ctx.fail("expected a list of curve keys, found " + jsonTypeName(j));
    std::vector<Keyframe> keys;
    for (std::size_t i = 0; i < j.size(); ++i) {
        LoadContext::Scope scope(ctx, i);
        const json& k = j[i];
        Keyframe key;
        bool ok = true;
        if (k.is_array()) {
            if (k.size() != 2 && k.size() != 4)
                return ctx.fail("a key array is [time, value] or [time, value, in, out]");
            ok = number(k[0], key.time) && number(k[1], key.value);
            if (ok && k.size() == 4) ok = number(k[2], key.inTangent) && number(k[3], key.outTangent);
        } else if (k.is_object()) {
            ok = k.contains("time") && k.contains("value") && number(k["time"], key.time) &&
                 number(k["value"], key.value);
            if (ok && k.contains("inTangent")) ok = number(k["inTangent"], key.inTangent);
            if (ok && k.contains("outTangent")) ok = number(k["outTangent"], key.outTangent);
            for (auto it = k.begin(); ok && it != k.end(); ++it) {
                if (it.key() != "time" && it.key() != "value" && it.key() != "inTangent" &&
                    it.key() != "outTangent")
                    return ctx.fail("unknown key field '" + it.key() + "'");
            }
        } else {
            return ctx.fail("expected a curve key, found " + jsonTypeName(k));
        }
        if (!ok) return ctx.fail("a curve key needs a finite numeric time and value (and tangents)");
        // addKey would silently keep only the later of two equal times, so duplicates are reported
        // here. Keys may be listed in any order.
        for (const Keyframe& prev : keys) {
            if (prev.time == key.time) return ctx.fail("two keys at time " + std::to_string(key.time));
        }
        keys.push_back(key);
    }
    out = AnimationCurve(std::move(keys));
}

} // namespace sb
