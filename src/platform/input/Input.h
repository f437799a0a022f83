#pragma once

#include "platform/input/Pointer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace sb {

// Pointer events queued by the window or the script, handed to the router (the UI event
// system) at the start of the next frame.
class Input {
public:
    using Router = std::function<void(const PointerEvent&)>;

    // Room for a few events a frame from the start, so that queueing a drag allocates nothing.
    Input() {
        queue_.reserve(8);
        current_.reserve(8);
    }

    void push(const PointerEvent& e) { queue_.push_back(e); }
    void setRouter(Router r) { router_ = std::move(r); }
    bool hasRouter() const { return static_cast<bool>(router_); }

    // Number of pointers currently down.
    int pointerCount() const { return static_cast<int>(down_.size()); }
    bool isDown(int id) const;
    glm::vec2 position(int id = 0) const;

    void dispatch();
    // Drops what is queued and forgets the pointers down, routing nothing (touches that went to
    // another screen).
    void discard() {
        queue_.clear();
        down_.clear();
    }
    std::size_t routedCount() const { return routed_; }
    // Presses dispatched so far (a tap, a finger or the mouse going down). An effect that a tap
    // ends notes the count when it starts and ends once it grows: a press handled in the frame
    // that started the effect (the tap that opened a panel) is already counted.
    std::uint64_t presses() const { return presses_; }

private:
    struct Down {
        int id;
        glm::vec2 pos;
    };
    std::vector<PointerEvent> queue_;
    std::vector<PointerEvent> current_;
    std::vector<Down> down_;
    Router router_;
    std::size_t routed_ = 0;
    std::uint64_t presses_ = 0;
};

} // namespace sb
