#pragma once

#include "core/EventName.h"
#include "core/EventParam.h"
#include "platform/scene/Component.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sb {

// The named-event bus. One instance lives in the scene "Main"; every operation is static and
// reaches it through Instance(). Dispatch is synchronous and re-entrant, and each raise walks
// the listener list as it was when the raise began. A raise allocates nothing.
class EventManager : public Component {
public:
    // A handler bound to its owner; equal when owner and handler are the same. The handler is
    // kept as a member of Component (every owner derives from it), so a raise makes one call
    // per listener.
    struct Listener {
        Component* owner = nullptr;
        void (Component::*handler)(EventParam) = nullptr;

        bool operator==(const Listener& o) const { return owner == o.owner && handler == o.handler; }
    };

    template <class C>
    static Listener listener(C* owner, void (C::*fn)(EventParam)) {
        static_assert(std::is_base_of_v<Component, C>);
        return {owner, static_cast<void (Component::*)(EventParam)>(fn)};
    }

    // The bus, or null (after logging an error) when no active one is in the scene.
    static EventManager* Instance();
    void Init();

    static void AddListener(std::string_view eventName, const Listener& l);
    static void RemoveListener(std::string_view eventName, const Listener& l);
    // Makes the name's entry with room for this many listeners, so listeners that join later
    // (a stream made in the middle of play) add nothing to the heap until the room is used up.
    static void ReserveListeners(std::string_view eventName, std::size_t listeners);
    template <class C>
    static void AddListener(std::string_view eventName, C* owner, void (C::*fn)(EventParam)) {
        AddListener(eventName, listener(owner, fn));
    }
    template <class C>
    static void RemoveListener(std::string_view eventName, C* owner, void (C::*fn)(EventParam)) {
        RemoveListener(eventName, listener(owner, fn));
    }
    static void TriggerEvent(std::string_view eventName);
    static void TriggerEvent(std::string_view eventName, const EventParam& eventParam);

    // Sees every raise before its listeners do (the runner's trace).
    using RaiseObserver = std::function<void(std::string_view, const EventParam&)>;
    static void SetRaiseObserver(RaiseObserver observer);

    std::size_t listenerCount(std::string_view eventName) const;
    bool hasEntry(std::string_view eventName) const;

    void onCreate() override;
    void onDestroy() override;

private:
    struct ListenerList {
        std::vector<Listener> items;
        int users = 0;        // raises walking this list right now
        bool retired = false; // replaced by a newer list while in use
    };
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Dictionary =
        std::unordered_map<std::string, std::unique_ptr<ListenerList>, StringHash, std::equal_to<>>;

    // The dictionary entry of a name, through a small table of recent lookups keyed by where the
    // name's characters are (callers raise constant names); an entry found there is checked
    // against the name before use. Null when the name has no entry.
    struct Recent;
    inline Dictionary::value_type* lookup(std::string_view eventName);
    Dictionary::value_type* lookupAndRemember(Recent& r, std::string_view eventName);
    inline void raise(std::string_view eventName, const EventParam& p);
    ListenerList& writable(std::unique_ptr<ListenerList>& slot);
    std::unique_ptr<ListenerList>& entryOf(std::string_view eventName); // made when missing
    void release(ListenerList* list);
    void dropOwner(const Component& owner);

    std::unique_ptr<Dictionary> eventDictionary;
    // One remembered lookup: where the name's characters were and what it found. A name that
    // had no entry is remembered with its text (up to kMissText characters), so raises of events
    // nobody listens to skip the hash too; adding an entry forgets every remembered lookup.
    static constexpr std::size_t kMissText = 43;
    struct Recent {
        const char* data = nullptr;
        Dictionary::value_type* entry = nullptr; // null: the name had no entry
        std::uint32_t size = 0;
        bool known = false;
        char missed[kMissText] = {};
    };
    static constexpr std::size_t kRecent = 32;
    std::array<Recent, kRecent> recent_{};
    std::vector<std::unique_ptr<ListenerList>> retired_;
    std::uint64_t destroyObserver_ = 0;
};

} // namespace sb
