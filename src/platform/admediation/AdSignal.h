#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sb {

// A notification of the ad-mediation library: handlers in subscription order, each called with
// the notification's arguments. An emission walks the handlers as they were when it began, so a
// handler may subscribe or unsubscribe others without disturbing it.
template <class... Args>
class AdSignal {
public:
    using Handler = std::function<void(Args...)>;
    using Id = std::uint64_t;

    Id add(Handler handler) {
        const Id id = nextId_++;
        handlers_.push_back({id, std::move(handler)});
        return id;
    }
    void remove(Id id) {
        std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
    }
    void emit(Args... args) const {
        const std::vector<Entry> snapshot = handlers_;
        for (const Entry& e : snapshot)
            e.fn(args...);
    }
    std::size_t count() const { return handlers_.size(); }
    void clear() { handlers_.clear(); }

private:
    struct Entry {
        Id id;
        Handler fn;
    };
    std::vector<Entry> handlers_;
    Id nextId_ = 1;
};

} // namespace sb
