/*
 * Delivers queued pointer events to the router in order, keeping the list of held pointers in
 * step. Presses and drags update that list before routing, releases after it.
 */
#include "platform/input/Input.h"

#include <algorithm>

namespace sb {

bool Input::isDown(int id) const {
    return std::any_of(down_.begin(), down_.end(), [id](const Down& d) { return d.id == id; });
}

glm::vec2 Input::position(int id) const {
    for (const auto& d : down_) {
        if (d.id == id) return d.pos;
    }
    return {0.f, 0.f};
}

void Input::dispatch() {
    // Events the router pushes during the loop land in queue_ and wait for the next dispatch, so
    // current_ is not changed while iterated.
    current_.swap(queue_);
    queue_.clear();
    for (const PointerEvent& e : current_) {
        switch (e.phase) {
        case PointerPhase::Down:
            if (!isDown(e.pointerId)) down_.push_back({e.pointerId, e.position});
            ++presses_;
            break;
        case PointerPhase::Drag:
            for (auto& d : down_) {
                if (d.id == e.pointerId) d.pos = e.position;
            }
            break;
        case PointerPhase::Up:
            break;
        }
        if (router_) {
            router_(e);
            ++routed_;
        }
        // Removed after routing, so a release handler still finds the pointer down.
        if (e.phase == PointerPhase::Up) {
            down_.erase(std::remove_if(down_.begin(), down_.end(),
                                       [&](const Down& d) { return d.id == e.pointerId; }),
                        down_.end());
        }
    }
    current_.clear();
}

} // namespace sb
