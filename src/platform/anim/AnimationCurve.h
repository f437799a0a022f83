#pragma once

#include "platform/content/Codecs.h"

#include <vector>

namespace sb {

struct Keyframe {
    float time = 0.f;
    float value = 0.f;
    float inTangent = 0.f;  // slope arriving at the key
    float outTangent = 0.f; // slope leaving the key

    bool operator==(const Keyframe&) const = default;
};

// A curve through keyframes, cubic Hermite between neighbouring keys using the left key's out
// tangent and the right key's in tangent. Outside the keys it holds the first or last value.
// An infinite tangent makes the segment a step that holds the left value.
class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    static AnimationCurve linear(float t0, float v0, float t1, float v1);
    static AnimationCurve constant(float t0, float t1, float value);

    float evaluate(float t) const;
    // Keys stay sorted by time; a key at an existing time replaces that key.
    void addKey(const Keyframe& k);
    const std::vector<Keyframe>& keys() const { return keys_; }
    std::size_t length() const { return keys_.size(); }

    bool operator==(const AnimationCurve&) const = default;

private:
    std::vector<Keyframe> keys_;
};

// Designer form: a list of keys, each {"time", "value", "inTangent", "outTangent"} (tangents
// default to 0) or a short array [time, value] / [time, value, inTangent, outTangent].
template <>
struct FieldCodec<AnimationCurve> {
    static std::string kind() { return "curve"; }
    static void load(AnimationCurve& out, const json& j, LoadContext& ctx);
    static void remap(AnimationCurve&, const CopyContext&) {}
};

} // namespace sb
