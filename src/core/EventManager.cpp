/*
 * Delivers named events to component handlers. The static calls find the current engine's bus,
 * whose dictionary maps each name to a listener list, and a raise walks that list behind a small
 * cache of recent lookups. A list being walked never changes length: writers put a copy in its
 * place and the old one is kept until its last walker leaves. When a component is destroyed, its
 * listeners are dropped from current and retired lists alike.
 */
#include "core/EventManager.h"

#include "platform/engine/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/util/SameBytes.h"

#include <algorithm>
#include <cstring>

namespace sb {

namespace {
// What the bus keeps class-wide: the cached instance and the trace observer.
struct BusState {
    // Not owned: filled by the first successful search and cleared when that bus is destroyed.
    EventManager* instance = nullptr;
    EventManager::RaiseObserver observer;
};
// The bus's operations are static: a component raises or listens by name without holding the
// bus, so they reach the engine whose frame runs on this thread through Engine::current(),
// here and nowhere else in the bus.
EngineContext& busEngine() {
    return Engine::current();
}
BusState& state() {
    return busEngine().classState<BusState>();
}
} // namespace

// Init runs before the bus is handed out, so callers can use the dictionary unchecked. A failed
// search is not remembered: each later call searches and logs again.
EventManager* EventManager::Instance() {
    EngineContext& engine = busEngine();
    BusState& st = engine.classState<BusState>();
    if (st.instance) return st.instance;
    st.instance = engine.world().findObjectOfType<EventManager>();
    if (st.instance) {
        st.instance->Init();
        return st.instance;
    }
    engine.log().error("There needs to be one active EventManager component on a GameObject in your scene.");
    return nullptr;
}

// Safe to repeat: a second call keeps the listeners already there.
void EventManager::Init() {
    if (!eventDictionary) eventDictionary = std::make_unique<Dictionary>();
}

void EventManager::onCreate() {
    World& world = *gameObject().world();
    destroyObserver_ = world.addDestroyObserver([this](Component& c) { dropOwner(c); });
}

// Destroying a bus other than the cached one leaves the cached one in use. The observer captures
// this, so it must not outlive the bus.
void EventManager::onDestroy() {
    BusState& st = engine().classState<BusState>();
    if (st.instance == this) st.instance = nullptr;
    if (World* w = gameObject().world()) w->removeDestroyObserver(destroyObserver_);
}

// Gives a list that no raise is walking, creating or copying it as needed. If a handler adds a
// fourth listener during a raise over three, the walker keeps its three and the slot gets a list
// of four.
EventManager::ListenerList& EventManager::writable(std::unique_ptr<ListenerList>& slot) {
    if (!slot) {
        slot = std::make_unique<ListenerList>();
    } else if (slot->users > 0) {
        // A raise is walking this list: it keeps walking the old one, later raises see the copy.
        auto copy = std::make_unique<ListenerList>();
        copy->items = slot->items;
        slot->retired = true;
        retired_.push_back(std::move(slot));
        slot = std::move(copy);
    }
    return *slot;
}

// Frees a list only once it has been replaced and its last walker is done; with nested raises the
// inner call just lowers the count. The pointer may dangle afterwards.
void EventManager::release(ListenerList* list) {
    if (--list->users > 0 || !list->retired) return;
    retired_.erase(
        std::remove_if(retired_.begin(), retired_.end(), [list](const auto& p) { return p.get() == list; }),
        retired_.end());
}

// Duplicates are kept, so a listener added twice is called twice and needs two removals.
void EventManager::AddListener(std::string_view eventName, const Listener& l) {
    EventManager* bus = Instance();
    if (!bus) return;
    bus->writable(bus->entryOf(eventName)).items.push_back(l);
}

// Creates the entry even if nobody ever listens: hasEntry then says true while listenerCount says
// 0.
void EventManager::ReserveListeners(std::string_view eventName, std::size_t listeners) {
    EventManager* bus = Instance();
    if (!bus) return;
    bus->writable(bus->entryOf(eventName)).items.reserve(listeners);
}

std::unique_ptr<EventManager::ListenerList>& EventManager::entryOf(std::string_view eventName) {
    auto it = eventDictionary->find(eventName);
    if (it == eventDictionary->end()) {
        it = eventDictionary->emplace(std::string(eventName), nullptr).first;
        recent_.fill(Recent{}); // a name remembered as having no entry now has one
    }
    return it->second;
}

void EventManager::RemoveListener(std::string_view eventName, const Listener& l) {
    // No lookup while the scene is being torn down.
    EventManager* bus = state().instance;
    if (!bus || !bus->eventDictionary) return;
    auto it = bus->eventDictionary->find(eventName);
    if (it == bus->eventDictionary->end() || !it->second) return;
    const auto& items = it->second->items;
    // Searching from the back removes the latest of several equal registrations.
    auto last = std::find(items.rbegin(), items.rend(), l);
    if (last == items.rend()) return;
    // Kept as an index because writable() may switch to a copy, where iterators into the old list
    // are no use. With three items and a match at index 1, the distance to rend is 2, giving 1.
    const std::size_t index = static_cast<std::size_t>(items.rend() - last) - 1;
    ListenerList& list = bus->writable(it->second);
    list.items.erase(list.items.begin() + static_cast<std::ptrdiff_t>(index));
}

[[gnu::always_inline]] inline EventManager::Dictionary::value_type*
EventManager::lookup(std::string_view eventName) {
    // Entries are never removed while the bus lives, so a remembered entry stays valid; it is
    // the right one when its key equals the name.
    Recent& r = recent_[(reinterpret_cast<std::uintptr_t>(eventName.data()) >> 3) % kRecent];
    // Address and size only filter; the bytes are compared too, since a reused buffer can hold
    // another name at the same address.
    if (r.known && r.data == eventName.data() && r.size == eventName.size()) [[likely]] {
        if (r.entry) {
            if (sameBytes(r.entry->first.data(), eventName.data(), eventName.size())) return r.entry;
        } else if (sameBytes(r.missed, eventName.data(), eventName.size())) {
            return nullptr;
        }
    }
    return lookupAndRemember(r, eventName);
}

EventManager::Dictionary::value_type* EventManager::lookupAndRemember(Recent& r, std::string_view eventName) {
    auto it = eventDictionary->find(eventName);
    if (it == eventDictionary->end()) {
        // A miss has no dictionary key to compare with later, so its text is copied; names too
        // long for that are looked up each time.
        if (eventName.size() <= kMissText) {
            r.known = true;
            r.data = eventName.data();
            r.size = static_cast<std::uint32_t>(eventName.size());
            r.entry = nullptr;
            std::memcpy(r.missed, eventName.data(), eventName.size());
        }
        return nullptr;
    }
    r.known = true;
    r.data = eventName.data();
    r.size = static_cast<std::uint32_t>(eventName.size());
    r.entry = &*it;
    return r.entry;
}

[[gnu::always_inline]] inline void EventManager::raise(std::string_view eventName, const EventParam& p) {
    Dictionary::value_type* entry = lookup(eventName);
    if (!entry) return;
    ListenerList* list = entry->second.get();
    if (!list) return;
    const std::size_t n = list->items.size();
    if (n == 0) return;
    // Counted before the first handler runs, so that any change a handler makes goes to a copy and
    // the item references stay valid.
    ++list->users;
    World& world = *gameObject().world();
    for (std::size_t i = 0; i < n; ++i) {
        const Listener& l = list->items[i];
        if (!l.owner) continue; // its owner left the world during this raise
        world.guard(*l.owner, "event handler", [&] { (l.owner->*l.handler)(p); });
    }
    release(list);
}

void EventManager::TriggerEvent(std::string_view eventName) {
    TriggerEvent(eventName, EventParam{});
}

void EventManager::TriggerEvent(std::string_view eventName, const EventParam& eventParam) {
    BusState& st = state();
    // The observer hears the event before the handlers, even when there is no bus or nobody
    // listens.
    if (st.observer) st.observer(eventName, eventParam);
    EventManager* bus = st.instance ? st.instance : Instance();
    if (bus) bus->raise(eventName, eventParam);
}

void EventManager::dropOwner(const Component& owner) {
    if (!eventDictionary) return;
    // Only blanked, not erased, because raises are still walking these lists by index.
    for (auto& old : retired_) {
        for (auto& l : old->items) {
            if (l.owner == &owner) l.owner = nullptr;
        }
    }
    for (auto& [name, slot] : *eventDictionary) {
        if (!slot) continue;
        const bool has = std::any_of(slot->items.begin(), slot->items.end(),
                                     [&](const Listener& l) { return l.owner == &owner; });
        if (!has) continue;
        // A raise still walking the old list must not call the owner either.
        if (slot->users > 0) {
            for (auto& l : slot->items) {
                if (l.owner == &owner) l.owner = nullptr;
            }
        }
        // The copy is made after the blanking, so it can hold null owners, which the erase also
        // removes. Dropping B from A, B, C during a raise leaves the walker A, null, C and later
        // raises A, C.
        ListenerList& list = writable(slot);
        list.items.erase(std::remove_if(list.items.begin(), list.items.end(),
                                        [&](const Listener& l) { return l.owner == &owner || !l.owner; }),
                         list.items.end());
    }
}

void EventManager::SetRaiseObserver(RaiseObserver observer) {
    state().observer = std::move(observer);
}

std::size_t EventManager::listenerCount(std::string_view eventName) const {
    if (!eventDictionary) return 0;
    auto it = eventDictionary->find(eventName);
    return it == eventDictionary->end() || !it->second ? 0 : it->second->items.size();
}

// Stays true after the last listener has gone, since entries are not removed.
bool EventManager::hasEntry(std::string_view eventName) const {
    return eventDictionary && eventDictionary->find(eventName) != eventDictionary->end();
}

} // namespace sb
