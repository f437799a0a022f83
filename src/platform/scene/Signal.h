#pragma once

#include "platform/scene/Ref.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace sb {

// A notification with handlers in subscription order, each called with the notification's
// arguments. A handler is either a function (add returns the id that removes it) or an owner and
// one of its member functions: that pair is the handler's identity for removal, and with
// Mode::Unique adding a pair already there does nothing. A handler owned by a component is
// skipped once the component has left the world, so a forgotten removal cannot call into a
// destroyed object. An emission walks the handlers as they were when it began, so a handler may
// subscribe or unsubscribe others without disturbing it.
template <class... Args>
class Signal {
public:
    using Handler = std::function<void(Args...)>;
    using Id = std::uint64_t;
    enum class Mode { Unique, AllowDuplicates };

    explicit Signal(Mode mode = Mode::Unique) : mode_(mode) {}

    Id add(Handler handler) {
        const Id id = nextId_++;
        entries_.push_back({id, Key{}, std::move(handler)});
        return id;
    }
    void remove(Id id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }

    template <class C>
    void add(C* owner, void (C::*fn)(Args...)) {
        const Key k = keyOf(owner, fn);
        if (mode_ == Mode::Unique && contains(k)) return;
        Handler call;
        if constexpr (std::is_base_of_v<Component, C>) {
            call = [ref = CompRef<C>(owner), fn](Args... args) {
                if (C* c = ref.get()) (c->*fn)(args...);
            };
        } else {
            call = [owner, fn](Args... args) { (owner->*fn)(args...); };
        }
        entries_.push_back({nextId_++, k, std::move(call)});
    }
    // Removes one subscription of the pair; nothing when it is not subscribed.
    template <class C>
    void remove(C* owner, void (C::*fn)(Args...)) {
        const Key k = keyOf(owner, fn);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key == k) {
                entries_.erase(it);
                return;
            }
        }
    }

    void emit(Args... args) const {
        const std::vector<Entry> snapshot = entries_;
        for (const Entry& e : snapshot)
            e.fn(args...);
    }
    bool hasSubscribers() const { return !entries_.empty(); }
    std::size_t count() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    // The identity of an owner's member function; empty (no owner) for a plain function.
    struct Key {
        const void* owner = nullptr;
        const std::type_info* type = nullptr;
        std::array<unsigned char, 2 * sizeof(void*)> fn{};
        bool operator==(const Key& o) const {
            return owner == o.owner && owner != nullptr && *type == *o.type && fn == o.fn;
        }
    };
    struct Entry {
        Id id;
        Key key;
        Handler fn;
    };

    template <class C>
    static Key keyOf(C* owner, void (C::*fn)(Args...)) {
        static_assert(sizeof(fn) <= sizeof(Key::fn));
        Key k;
        k.owner = owner;
        k.type = &typeid(C);
        std::memcpy(k.fn.data(), &fn, sizeof fn);
        return k;
    }
    bool contains(const Key& k) const {
        for (const Entry& e : entries_) {
            if (e.key == k) return true;
        }
        return false;
    }

    Mode mode_;
    std::vector<Entry> entries_;
    Id nextId_ = 1;
};

} // namespace sb
