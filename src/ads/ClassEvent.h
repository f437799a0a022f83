#pragma once

#include "platform/scene/Ref.h"

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace sb {

// A class-wide event of a game service: handlers are an owner and one of its member functions,
// and that pair is the handler's identity for removal (and, for a unique event, for adding).
// A handler owned by a component is skipped once the component has left the world, so a
// forgotten removal cannot call into a destroyed object.
template <class... Args>
class ClassEvent {
public:
    enum class Mode { Unique, AllowDuplicates };
    explicit ClassEvent(Mode mode = Mode::Unique) : mode_(mode) {}

    template <class C>
    void add(C* owner, void (C::*fn)(Args...)) {
        const Key k = keyOf(owner, fn);
        if (mode_ == Mode::Unique && contains(k)) return;
        std::function<void(Args...)> call;
        if constexpr (std::is_base_of_v<Component, C>) {
            call = [ref = CompRef<C>(owner), fn](Args... args) {
                if (C* c = ref.get()) (c->*fn)(args...);
            };
        } else {
            call = [owner, fn](Args... args) { (owner->*fn)(args...); };
        }
        entries_.push_back({k, std::move(call)});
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

    bool hasSubscribers() const { return !entries_.empty(); }
    std::size_t count() const { return entries_.size(); }

    // Calls the handlers subscribed when the raise began, in subscription order.
    void raise(Args... args) const {
        const auto snapshot = entries_;
        for (const auto& e : snapshot)
            e.call(args...);
    }

private:
    struct Key {
        const void* owner = nullptr;
        const std::type_info* type = nullptr;
        std::array<unsigned char, 2 * sizeof(void*)> fn{};
        bool operator==(const Key& o) const { return owner == o.owner && *type == *o.type && fn == o.fn; }
    };
    struct Entry {
        Key key;
        std::function<void(Args...)> call;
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
        for (const auto& e : entries_) {
            if (e.key == k) return true;
        }
        return false;
    }

    Mode mode_;
    std::vector<Entry> entries_;
};

} // namespace sb
