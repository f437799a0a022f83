#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/serial/TypedValue.h"

namespace sb {

// Name of a type as the compiler spells it, without allocating: for reports about values of
// types an event cannot hold.
template <class T>
constexpr std::string_view typeNameOf() {
    std::string_view text = __PRETTY_FUNCTION__;
    const std::size_t start = text.find("T = ");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start + 4);
    std::size_t end = text.find("; ");
    if (end == std::string_view::npos) end = text.rfind(']');
    return text.substr(0, end);
}

// A value handed to an event document. It borrows text instead of copying it, so it is meant to
// be built in the argument list of EventDocument::set and not kept.
class EventValue {
public:
    enum class Kind : std::uint8_t {
        Absent,
        String,
        EnumName, // written as a JSON string, like String; kept apart for reports and tests
        Bool,
        Int32,
        Int64,
        UInt64,
        Float32,
        Float64,
        Unsupported, // a type the document cannot write; typeName() says which
    };

    EventValue() = default;
    EventValue(std::nullptr_t) {}
    EventValue(std::string_view text) : kind_(Kind::String), text_(text) {}
    EventValue(const std::string& text) : kind_(Kind::String), text_(text) {}
    EventValue(const char* text) : kind_(text ? Kind::String : Kind::Absent), text_(text ? text : "") {}

    // Templates, so that pointers and other types do not slip in through a built-in conversion.
    template <std::same_as<bool> B>
    EventValue(B value) : kind_(Kind::Bool) {
        number_.b = value;
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) EventValue(T value) {
        if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                      std::is_same_v<T, unsigned char> || std::is_same_v<T, wchar_t> ||
                      std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                      std::is_same_v<T, char32_t>) {
            kind_ = Kind::Unsupported;
            text_ = typeNameOf<T>();
        } else if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
            kind_ = Kind::Int32;
            number_.i = value;
        } else if constexpr (std::is_signed_v<T> || sizeof(T) < 8) {
            kind_ = Kind::Int64;
            number_.i = static_cast<std::int64_t>(value);
        } else {
            kind_ = Kind::UInt64;
            number_.u = value;
        }
    }
    template <std::floating_point T>
    EventValue(T value) {
        if constexpr (std::is_same_v<T, float>) {
            kind_ = Kind::Float32;
            number_.f = value;
        } else {
            kind_ = Kind::Float64;
            number_.d = static_cast<double>(value);
        }
    }
    inline EventValue(const TypedValue& value);

    // An enumeration value by its name.
    static EventValue enumeration(std::string_view name) {
        EventValue v(name);
        v.kind_ = Kind::EnumName;
        return v;
    }
    static EventValue unsupported(std::string_view typeName) {
        EventValue v;
        v.kind_ = Kind::Unsupported;
        v.text_ = typeName;
        return v;
    }
    // Any value: the types above as themselves, an enumeration through an `enumName(value)`
    // function found next to the enumeration, anything else as Unsupported with its type name.
    template <class T>
    static EventValue of(const T& value) {
        if constexpr (std::is_enum_v<T>) {
            if constexpr (requires { std::string_view(enumName(value)); }) {
                return enumeration(std::string_view(enumName(value)));
            } else {
                return unsupported(typeNameOf<T>());
            }
        } else if constexpr (std::is_constructible_v<EventValue, const T&>) {
            return EventValue(value);
        } else {
            return unsupported(typeNameOf<T>());
        }
    }

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }     // String, EnumName
    std::string_view typeName() const { return text_; } // Unsupported
    bool boolean() const { return number_.b; }
    std::int64_t integer() const { return number_.i; }
    std::uint64_t unsignedInteger() const { return number_.u; }
    float float32() const { return number_.f; }
    double float64() const { return number_.d; }

private:
    Kind kind_ = Kind::Absent;
    union {
        bool b;
        std::int64_t i;
        std::uint64_t u;
        float f;
        double d;
    } number_{};
    std::string_view text_;
};

// A switch over the index rather than std::visit, and fields set in place: a temporary assigned
// over *this stalls on its partial stores, and this runs for every parameter of every event.
inline EventValue::EventValue(const TypedValue& value) {
    static_assert(std::variant_size_v<TypedValue> == 6, "a new stored type needs its case here");
    switch (value.index()) {
    case 0:
        kind_ = Kind::Int32;
        number_.i = *std::get_if<std::int32_t>(&value);
        break;
    case 1:
        kind_ = Kind::Int64;
        number_.i = *std::get_if<std::int64_t>(&value);
        break;
    case 2:
        kind_ = Kind::Float32;
        number_.f = *std::get_if<float>(&value);
        break;
    case 3:
        kind_ = Kind::Float64;
        number_.d = *std::get_if<double>(&value);
        break;
    case 4:
        kind_ = Kind::String;
        text_ = *std::get_if<std::string>(&value);
        break;
    case 5:
        kind_ = Kind::Bool;
        number_.b = *std::get_if<bool>(&value);
        break;
    default:
        break; // valueless: absent
    }
}

// The ordered keys of one analytics event and their compact JSON text.
//
// Keys keep the position of their first set; a later set of the same key replaces the value in
// place. Numbers are JSON numbers: integral values without a fraction part (34.0 is written 34,
// a time of 1766480000000.0 stays 1766480000000), other values in the shortest text that reads
// back to the same value at the value's own precision (0.99f is 0.99). 64-bit integers are
// written exactly. Values that JSON cannot carry are left out, and a set that leaves a value out
// keeps whatever value the key already had.
//
// A document is meant to be kept and reused: clear() keeps every buffer, so once the buffers have
// grown to the size of a typical event, building one allocates nothing and toJson() allocates
// the event text only.
class EventDocument {
public:
    struct Issue {
        enum class Kind : std::uint8_t {
            InvalidType, // left out; `detail` is the type name, empty for an absent value
            NotFinite,   // NaN or infinity, left out; `detail` is "nan", "inf" or "-inf"
            InvalidUtf8, // written with U+FFFD in place of each invalid byte; `detail` is "key" or "value"
            TooLong,     // text over the size limit, left out; `detail` is its size in bytes
        };
        Kind kind;
        std::string key;
        std::string detail;
    };
    // Values above this size are left out: nothing the game records comes near it.
    static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;

    EventDocument();
    ~EventDocument();
    EventDocument(EventDocument&&) noexcept;
    EventDocument& operator=(EventDocument&&) noexcept;

    void clear();
    void set(std::string_view key, const EventValue& value);
    void set(const ValueMap& values); // every entry in order

    std::size_t size() const;
    bool contains(std::string_view key) const;
    // Problems met by set() since the last clear(), in order.
    const std::vector<Issue>& issues() const;

    // The compact JSON text, valid until the document changes.
    std::string_view json();
    std::string toJson() { return std::string(json()); }

    // One diagnostic line for an issue, without a subsystem prefix, e.g.
    // "Analytics property : when has invalid type of: char".
    static std::string describe(const Issue& issue);

private:
    void setRepairingKey(std::string_view key, const EventValue& value);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One event's compact JSON text written member by member into a buffer that is kept and reused,
// with the conversions and checks of EventDocument::set. Members are written in the order given
// and keys are not looked up: the caller makes sure no key comes twice (EventMembers gathers an
// event that repeats keys). Parts that stay the same from one event to the next can come as ready JSON
// text, so that only the values that change are converted.
class EventText {
public:
    EventText();
    ~EventText();
    EventText(EventText&&) noexcept;
    EventText& operator=(EventText&&) noexcept;

    // Opens a new object; forgets the text and the issues of the last one.
    void start();
    void member(std::string_view key, const EventValue& value);
    // Ready members, "key":value pairs joined with ',' (the inside of an object); may be empty.
    void members(std::string_view json);
    // Closes the object. The text is valid until the next start().
    std::string_view finish();
    // Problems met by member() since start(), in order.
    const std::vector<EventDocument::Issue>& issues() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The members of an event gathered key by key under the rules of EventDocument::set (a repeated
// key keeps its first position and takes the later value; a value JSON cannot carry is left out
// and keeps what the key had; keys and texts that are not valid UTF-8 are repaired), each
// problem noted in issues() in the order a document notes it. writeTo() then writes them through
// an EventText, the one writer of event texts, into the same bytes a document would make.
// Meant for the rare event that repeats a key, and for the members kept from event to event.
class EventMembers {
public:
    void clear();
    void set(std::string_view key, const EventValue& value);
    void set(const ValueMap& values); // every entry in order

    bool contains(std::string_view key) const;
    bool empty() const { return members_.empty(); }
    const std::vector<EventDocument::Issue>& issues() const { return issues_; }

    // Every member in order, as EventText::member would write it.
    void writeTo(EventText& out) const;

private:
    struct Member {
        std::string key;
        std::uint32_t hash = 0;
        EventValue value; // numbers and bools; a text is in `text`
        std::string text;
        bool isText = false;
    };
    // The member's place, or members_.size() when there is none.
    std::size_t indexOf(std::string_view key) const;

    std::vector<Member> members_;
    std::vector<EventDocument::Issue> issues_;
    // One bit per key hash present: the recorder asks for every parameter of every event whether
    // it repeats a kept key, and the answer is nearly always no.
    std::uint64_t seen_[4] = {};
};

// "[" + the event texts joined with "," + "]", built with a single allocation.
template <std::ranges::forward_range R>
requires std::convertible_to<std::ranges::range_reference_t<R>, std::string_view> std::string
buildBatchText(const R& events) {
    std::size_t total = 2;
    std::size_t count = 0;
    for (const auto& e : events) {
        total += std::string_view(e).size();
        ++count;
    }
    if (count > 1) total += count - 1;
    std::string batch;
    batch.reserve(total);
    batch.push_back('[');
    bool first = true;
    for (const auto& e : events) {
        if (!first) batch.push_back(',');
        batch.append(std::string_view(e));
        first = false;
    }
    batch.push_back(']');
    return batch;
}

// `text`, valid UTF-8, appended to `out` as a JSON string, escaped as in event texts.
void appendJsonString(std::string& out, std::string_view text);

bool isValidUtf8(std::string_view text);
// `text` with U+FFFD in place of each byte that is not part of valid UTF-8.
std::string withValidUtf8(std::string_view text);

// True when `text` is one complete JSON object in valid UTF-8 and nothing else: the check for
// event texts that come back from a file, since a single broken text would make every batch it
// travels in unreadable for the collection endpoint.
bool isEventText(std::string_view text);

} // namespace sb
