#pragma once

#include "platform/scene/Ref.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace sb {

enum class Axis { X = 0, Y = 1, Z = 2 };
enum class Ease { Linear, OutQuad, InOutQuad, OutCubic };

// Moves one coordinate of an object's position to a value over a duration of game time, with
// a completion callback. A tween of duration 0 completes at the next update; a tween whose
// object left the world ends silently.
class Tweens {
public:
    using Id = std::uint64_t;

    Id move(GameObject& go, Axis axis, float to, float duration, std::function<void()> onComplete = {},
            Ease ease = Ease::OutQuad, bool local = false);
    void kill(Id id);
    void killAll(const GameObject& go);
    bool isActive(Id id) const;
    std::size_t activeCount() const { return tweens_.size(); }

    void update(float dt);
    void clear() { tweens_.clear(); }

private:
    struct Tween;
    std::vector<std::shared_ptr<Tween>> tweens_;
    Id nextId_ = 1;
};

} // namespace sb
