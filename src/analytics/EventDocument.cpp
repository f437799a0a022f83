#include "analytics/EventDocument.h"

#include "platform/util/Chars.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

namespace sb {

namespace {

// Output buffer that the document keeps and reuses; it only grows while a document is larger than
// any before it. Writers reserve room first and then store characters unchecked.
class TextOut {
public:
    using Ch = char;

    explicit TextOut(std::string& buffer) : buffer_(&buffer) {}
    void start() {
        begin_ = cursor_ = buffer_->data();
        end_ = cursor_ + buffer_->size();
    }
    std::string_view text() const { return {begin_, size()}; }
    std::size_t size() const { return static_cast<std::size_t>(cursor_ - begin_); }
    std::size_t offsetOf(const char* at) const { return static_cast<std::size_t>(at - begin_); }

    void Put(char c) {
        reserve(1);
        *cursor_++ = c;
    }
    void Flush() {}
    void reserve(std::size_t count) {
        if (static_cast<std::size_t>(end_ - cursor_) < count) grow(count);
    }
    // Callers reserve first.
    void putUnchecked(char c) { *cursor_++ = c; }
    char* cursor() { return cursor_; }
    void advance(char* to) { cursor_ = to; }

private:
    void grow(std::size_t count) {
        const std::size_t used = size();
        buffer_->resize(std::max(2 * buffer_->size(), used + count + 256));
        begin_ = buffer_->data();
        cursor_ = begin_ + used;
        end_ = buffer_->data() + buffer_->size();
    }
    std::string* buffer_;
    char* begin_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
};

} // namespace

namespace {

// Length of the valid UTF-8 sequence at the start of `s` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when it is not one.
std::size_t utf8SequenceLength(const unsigned char* s, std::size_t left) {
    const unsigned char c = s[0];
    if (c < 0x80) return 1;
    auto inRange = [&](std::size_t i, unsigned char lo, unsigned char hi) {
        return i < left && s[i] >= lo && s[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF) return inRange(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return inRange(1, lo, hi) && inRange(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return inRange(1, lo, hi) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

enum class TextClass : std::uint8_t {
    Plain,       // JSON escaping leaves it unchanged: copied as it is between quotes
    NeedsEscape, // valid UTF-8 with quotes, backslashes or control characters: escaped
    InvalidUtf8,
};

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
constexpr std::uint64_t hasZeroByte(std::uint64_t v) {
    return (v - kOnes) & ~v & kHighs;
}

// Non-zero when one of the eight bytes is not printable ASCII, or is a quote or a backslash.
constexpr std::uint64_t specialBytes(std::uint64_t w) {
    return (w & kHighs) | hasZeroByte(w & (kOnes * 0x60)) | hasZeroByte(w ^ (kOnes * '"')) |
           hasZeroByte(w ^ (kOnes * '\\'));
}

inline std::uint64_t load8(const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
}
inline std::uint64_t load4(const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, 4);
    return w;
}

// Out of line: the word check in front of it is meant to be inlined and rarely fails.
[[gnu::noinline]] TextClass classifyByBytes(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    TextClass result = TextClass::Plain;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\') result = TextClass::NeedsEscape;
            ++i;
            continue;
        }
        const std::size_t n = utf8SequenceLength(s + i, text.size() - i);
        if (n == 0) return TextClass::InvalidUtf8;
        i += n;
    }
    return result;
}

// Bytes that JSON escaping changes, or that start or continue a multi-byte sequence.
constexpr auto kSpecialByte = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    return table;
}();

// The escape of each byte in a JSON string (0: written as it is).
constexpr auto kEscapes = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

#if defined(__SSE2__)
inline bool plain16(__m128i v) {
    // Signed bytes above 0x1F are exactly the printable ASCII ones.
    const __m128i printable = _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F));
    const __m128i quoteOrBackslash =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    return _mm_movemask_epi8(_mm_andnot_si128(quoteOrBackslash, printable)) == 0xFFFF;
}
#endif

// Copies `n` bytes that JSON escaping leaves unchanged (printable ASCII other than a quote and a
// backslash: keys, identifiers and most values), checking and copying in one pass a word at a
// time. Answers false as soon as it meets another byte; what it wrote by then is to be
// overwritten. Reads and writes stay inside the n bytes.
inline bool copyPlain(char* to, const char* from, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            if (!plain16(v)) return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
        }
        if (i < n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
            if (!plain16(v)) return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), v);
        }
        return true;
    }
#endif
    if (n >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t w = load8(from + i);
            if (specialBytes(w) != 0) return false;
            std::memcpy(to + i, &w, 8);
        }
        if (i < n) {
            const std::uint64_t w = load8(from + n - 8);
            if (specialBytes(w) != 0) return false;
            std::memcpy(to + n - 8, &w, 8);
        }
        return true;
    }
    if (n >= 4) {
        const std::uint64_t head = load4(from);
        const std::uint64_t tail = load4(from + n - 4);
        if (specialBytes(head | (tail << 32)) != 0) return false;
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
        return true;
    }
    unsigned special = 0;
    for (std::size_t i = 0; i < n; ++i) {
        special |= kSpecialByte[static_cast<unsigned char>(from[i])];
        to[i] = from[i];
    }
    return special == 0;
}

// True when every byte is ASCII, so the text is valid UTF-8 without a closer look.
inline bool isAscii(std::string_view text) {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
        high |= load8(text.data() + i);
    for (; i < text.size(); ++i)
        high |= static_cast<unsigned char>(text[i]);
    return (high & kHighs) == 0;
}

void appendReplacingInvalidUtf8(std::string& out, std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = utf8SequenceLength(s + i, text.size() - i);
        if (n == 0) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
}

} // namespace

bool isValidUtf8(std::string_view text) {
    return isAscii(text) || classifyByBytes(text) != TextClass::InvalidUtf8;
}

std::string withValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    appendReplacingInvalidUtf8(out, text);
    return out;
}

namespace {

// Hash of a key from a few overlapping word loads: a cheap first comparison before the bytes
// when looking a key up.
inline std::uint32_t keyHash(std::string_view key) {
    const char* p = key.data();
    const std::size_t n = key.size();
    auto mix = [](std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
        return h ^ (h >> 32);
    };
    std::uint64_t h = 0x9E3779B97F4A7C15ULL * (n + 1);
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            h = mix(h, load8(p + i));
        h = mix(h, load8(p + n - 8));
    } else if (n >= 4) {
        h = mix(h, load4(p) | (load4(p + n - 4) << 32));
    } else if (n > 0) {
        h = mix(h, static_cast<unsigned char>(p[0]) |
                       (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
                       (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16));
    }
    return static_cast<std::uint32_t>(h);
}

// Integral values below 1e21 are written in plain digits, whatever their type: the shortest form
// alone would turn 1766480000000.0 into 1.76648e+12. The digits are still those of the shortest
// form (1e20f is 100000000000000000000, not the float's exact 100000002004087734272), so the
// text reads back to the same value. Everything else is the shortest text that reads back to
// the same value of the same type.
template <class F>
char* formatFloating(char* buffer, char* end, F value) {
    const bool integral = std::trunc(value) == value && std::fabs(value) < static_cast<F>(1e21);
    if (!integral) return sb::toChars(buffer, end, value).ptr;

    // "-d.ddde+XX" -> "-dddd000"
    char scientific[48];
    const char* const stop =
        sb::toChars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    const char* const e = std::find(static_cast<const char*>(scientific), stop, 'e');
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), stop, exponent);
    char* out = buffer;
    int fractionDigits = 0;
    bool inFraction = false;
    for (const char* p = scientific; p != e; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        *out++ = *p;
        if (inFraction) ++fractionDigits;
    }
    if (exponent < fractionDigits) { // cannot happen for an integral value; stay correct anyway
        return sb::toChars(buffer, end, value, std::chars_format::fixed).ptr;
    }
    for (int i = fractionDigits; i < exponent; ++i)
        *out++ = '0';
    return out;
}

const char* nonFiniteName(double value) {
    if (std::isnan(value)) return "nan";
    return value > 0 ? "inf" : "-inf";
}

using Kind = EventValue::Kind;

// Room for any number token.
constexpr std::size_t kNumberRoom = 48;

// "00" "01" ... "99".
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The decimal digits of `u`, as std::to_chars writes them. Events carry times in milliseconds
// (13 digits) in every event: the low eight digits are worked out in 32-bit arithmetic, two at a
// time, which is about three times quicker than the general 64-bit loop.
char* putDecimal(char* c, std::uint64_t u) {
    // Written right to left, ending at `end`; then copied as a fixed 20 bytes (the caller has
    // room for a number), of which the first n count.
    char digits[40];
    char* const end = digits + 20;
    char* p = end;
    while (u >= 100'000'000) {
        auto low = static_cast<std::uint32_t>(u % 100'000'000);
        u /= 100'000'000;
        for (int i = 0; i < 4; ++i) {
            p -= 2;
            std::memcpy(p, kDigitPairs.data() + 2 * (low % 100), 2);
            low /= 100;
        }
    }
    auto v = static_cast<std::uint32_t>(u);
    while (v >= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs.data() + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs.data() + 2 * v, 2);
    } else {
        *--p = static_cast<char>('0' + v);
    }
    static_assert(kNumberRoom >= 21);
    std::memcpy(c, p, 20);
    return c + (end - p);
}

char* putInteger(char* c, std::int64_t value) {
    if (value >= 0) return putDecimal(c, static_cast<std::uint64_t>(value));
    *c++ = '-';
    return putDecimal(c, ~static_cast<std::uint64_t>(value) + 1);
}

} // namespace

namespace {

bool isText(Kind kind) {
    return kind == Kind::String || kind == Kind::EnumName;
}

} // namespace

namespace {

using Issue = EventDocument::Issue;

// Writes JSON strings and values. The writers store at `c`, in room the caller reserved, and
// return the new end. They keep the position in a local pointer: stored back after every
// character, as a stream does, it would be reloaded after every character too. Problems are
// noted in `issues`.
class ValueWriter {
public:
    explicit ValueWriter(std::vector<Issue>& issues) : issues_(&issues) {}

    // A JSON string for `s`, which must be valid UTF-8 unless `key` is given: then text that is
    // not is written repaired and noted against that key. `plain` tells whether `s` was written
    // as it is.
    char* putString(TextOut& out, char* c, std::string_view s, bool& plain, const std::string_view* key) {
        *c = '"';
        plain = copyPlain(c + 1, s.data(), s.size());
        if (plain) {
            c += 1 + s.size();
            *c++ = '"';
            return c;
        }
        return putEscaped(out, c, s, key);
    }

    // The JSON string of a text that needs escaping: a quote, a backslash and the control
    // characters escaped (\b \t \n \f \r, else \u00XX with capital hex digits), every other
    // byte as it is. It may grow the buffer.
    [[gnu::noinline]] char* putEscaped(TextOut& out, char* c, std::string_view s,
                                       const std::string_view* key) {
        std::string repaired;
        if (key != nullptr && classifyByBytes(s) == TextClass::InvalidUtf8) {
            appendReplacingInvalidUtf8(repaired, s);
            issues_->push_back({Issue::Kind::InvalidUtf8, std::string(*key), "value"});
            s = repaired;
        }
        out.advance(c);
        out.reserve(2 + 6 * s.size());
        char* p = out.cursor();
        *p++ = '"';
        for (const char ch : s) {
            const auto byte = static_cast<unsigned char>(ch);
            const char escape = kEscapes[byte];
            if (escape == 0) {
                *p++ = ch;
                continue;
            }
            *p++ = '\\';
            *p++ = escape;
            if (escape == 'u') {
                *p++ = '0';
                *p++ = '0';
                *p++ = "0123456789ABCDEF"[byte >> 4];
                *p++ = "0123456789ABCDEF"[byte & 15];
            }
        }
        *p++ = '"';
        return p;
    }

    // The value's JSON; text is checked and noted against `key`.
    char* putValue(TextOut& out, char* c, const EventValue& value, std::string_view key) {
        char* const end = c + kNumberRoom;
        bool plain = true;
        switch (value.kind()) {
        case Kind::String:
        case Kind::EnumName:
            return putString(out, c, value.text(), plain, &key);
        case Kind::Bool:
            return std::copy_n(value.boolean() ? "true" : "false", value.boolean() ? 4 : 5, c);
        case Kind::Int32:
        case Kind::Int64:
            return putInteger(c, value.integer());
        case Kind::UInt64:
            return putDecimal(c, value.unsignedInteger());
        case Kind::Float32:
            return formatFloating(c, end, value.float32());
        case Kind::Float64:
            return formatFloating(c, end, value.float64());
        case Kind::Absent:
        case Kind::Unsupported:
            break; // refused before
        }
        return c;
    }

private:
    std::vector<Issue>* issues_;
};

// Room for the usual case, a key and a value that need no escaping, with slack for the
// word-wide copies; escaping reserves more itself.
std::size_t room(std::string_view key, const EventValue& value) {
    return 2 * 16 + 4 + key.size() + (isText(value.kind()) ? value.text().size() : 0) + kNumberRoom;
}

} // namespace

// The document is kept as its JSON text, written as keys are set: "{" followed by
// ["," "key" ":" value] per key. A new key appends its text at once; a replaced value is written to
// a side buffer and the text is put together again, in key order, the next time it is read. The
// usual event sets each key once, so json() then only closes the object.
struct EventDocument::Impl {
    // A piece of JSON text in `text` or, for replaced values, in `patches`.
    struct Piece {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        bool patched = false;
    };
    struct Slot {
        std::uint32_t hash = 0;
        Piece key; // with its quotes
        Piece value;
        // The key itself, for lookups: inside the quotes of `key` when it needed no escaping,
        // else in `escapedKeys`.
        bool plainKey = true;
        std::uint32_t rawOffset = 0;
        std::uint32_t rawLength = 0;
    };

    std::string textBuffer;
    std::string patchBuffer;
    std::string spareBuffer;
    TextOut text{textBuffer};
    TextOut patches{patchBuffer};
    std::string escapedKeys;
    std::vector<Slot> slots;
    std::vector<Issue> issues;
    ValueWriter values{issues};
    // One bit per key hash seen (a small Bloom filter): most keys of an event are new, and for
    // them the bit is usually clear, which spares the walk over the slots.
    std::uint64_t seen[4] = {};
    bool patched = false;
    bool closed = false; // `text` ends with the closing brace

    Impl() { reset(); }

    void reset() {
        text.start();
        text.Put('{');
        patches.start();
        escapedKeys.clear();
        slots.clear();
        issues.clear();
        std::fill(std::begin(seen), std::end(seen), 0);
        patched = false;
        closed = false;
    }

    std::string_view piece(const Piece& p) const {
        const std::string_view from = p.patched ? patches.text() : text.text();
        return from.substr(p.offset, p.length);
    }
    std::string_view rawKey(const Slot& slot) const {
        if (!slot.plainKey) return std::string_view(escapedKeys).substr(slot.rawOffset, slot.rawLength);
        const std::string_view quoted = piece(slot.key);
        return quoted.substr(1, quoted.size() - 2);
    }

    static std::uint64_t seenBit(std::uint32_t hash) { return std::uint64_t{1} << (hash & 63); }
    std::uint64_t& seenWord(std::uint32_t hash) { return seen[(hash >> 6) & 3]; }

    Slot* find(std::string_view key, std::uint32_t hash) {
        if ((seenWord(hash) & seenBit(hash)) == 0) return nullptr;
        for (auto& slot : slots) {
            if (slot.hash == hash && rawKey(slot) == key) return &slot;
        }
        return nullptr;
    }

    void note(Issue::Kind kind, std::string_view key, std::string detail) {
        issues.push_back({kind, std::string(key), std::move(detail)});
    }

    void open() {
        if (closed) text.advance(text.cursor() - 1);
        closed = false;
    }

    // Sets `key`, valid UTF-8, to `value`.
    void put(std::string_view key, const EventValue& value) {
        const std::uint32_t hash = keyHash(key);
        open();

        if (Slot* existing = find(key, hash)) {
            patches.reserve(room(key, value));
            const auto offset = static_cast<std::uint32_t>(patches.size());
            patches.advance(values.putValue(patches, patches.cursor(), value, key));
            existing->value = {offset, static_cast<std::uint32_t>(patches.size() - offset), true};
            patched = true;
            return;
        }

        text.reserve(room(key, value));
        char* c = text.cursor();
        if (!slots.empty()) *c++ = ',';
        // Filled in place: a slot assembled elsewhere and copied in stalls on the partial stores.
        Slot& slot = slots.emplace_back();
        slot.hash = hash;
        seenWord(hash) |= seenBit(hash);
        slot.key.offset = static_cast<std::uint32_t>(text.offsetOf(c));
        c = values.putString(text, c, key, slot.plainKey, nullptr);
        slot.key.length = static_cast<std::uint32_t>(text.offsetOf(c) - slot.key.offset);
        // Escaping may have grown the buffer; room for the rest is made again.
        text.advance(c);
        text.reserve(room({}, value));
        c = text.cursor();
        *c++ = ':';
        slot.value.offset = static_cast<std::uint32_t>(text.offsetOf(c));
        c = values.putValue(text, c, value, key);
        slot.value.length = static_cast<std::uint32_t>(text.offsetOf(c) - slot.value.offset);
        text.advance(c);
        if (!slot.plainKey) {
            slot.rawOffset = static_cast<std::uint32_t>(escapedKeys.size());
            slot.rawLength = static_cast<std::uint32_t>(key.size());
            escapedKeys.append(key);
        }
    }

    // Puts the text together again in key order after replacements.
    void compact() {
        const std::size_t total = text.size() + patches.size() + 2;
        spareBuffer.resize(std::max(spareBuffer.size(), total + 32));
        TextOut fresh{spareBuffer};
        fresh.start();
        fresh.putUnchecked('{');
        bool first = true;
        for (Slot& slot : slots) {
            if (!first) fresh.putUnchecked(',');
            first = false;
            for (Piece* p : {&slot.key, &slot.value}) {
                const std::string_view bytes = piece(*p);
                const auto offset = static_cast<std::uint32_t>(fresh.size());
                std::memcpy(fresh.cursor(), bytes.data(), bytes.size());
                fresh.advance(fresh.cursor() + bytes.size());
                *p = Piece{offset, p->length, false};
                if (p == &slot.key) fresh.putUnchecked(':');
            }
        }
        const std::size_t used = fresh.size();
        std::swap(textBuffer, spareBuffer);
        text.start();
        text.advance(text.cursor() + used);
        patches.start();
        patched = false;
    }
};

EventDocument::EventDocument() : impl_(std::make_unique<Impl>()) {}
EventDocument::~EventDocument() = default;
EventDocument::EventDocument(EventDocument&&) noexcept = default;
EventDocument& EventDocument::operator=(EventDocument&&) noexcept = default;

void EventDocument::clear() {
    impl_->reset();
}

// A quick look that lets the usual value skip the full check below.
static inline bool mayBeRefused(std::string_view key, const EventValue& value) {
    bool check = key.size() > EventDocument::kMaxTextBytes;
    switch (value.kind()) {
    case Kind::Int32:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Bool:
        break;
    case Kind::Float32:
        check = check || !std::isfinite(value.float32());
        break;
    case Kind::Float64:
        check = check || !std::isfinite(value.float64());
        break;
    case Kind::String:
    case Kind::EnumName:
        check = check || value.text().size() > EventDocument::kMaxTextBytes;
        break;
    case Kind::Absent:
    case Kind::Unsupported:
        check = true;
        break;
    }
    return check;
}

// Values JSON cannot hold are noted and refused before anything is written.
[[gnu::noinline]] static bool refuse(std::vector<EventDocument::Issue>& issues, std::string_view key,
                                     const EventValue& value) {
    using IssueKind = EventDocument::Issue::Kind;
    auto note = [&](IssueKind kind, std::string_view k, std::string detail) {
        issues.push_back({kind, std::string(k), std::move(detail)});
        return true;
    };
    switch (value.kind()) {
    case Kind::Absent:
        return note(IssueKind::InvalidType, key, {});
    case Kind::Unsupported:
        return note(IssueKind::InvalidType, key, std::string(value.typeName()));
    case Kind::Float32:
        if (!std::isfinite(value.float32()))
            return note(IssueKind::NotFinite, key, nonFiniteName(value.float32()));
        break;
    case Kind::Float64:
        if (!std::isfinite(value.float64()))
            return note(IssueKind::NotFinite, key, nonFiniteName(value.float64()));
        break;
    case Kind::String:
    case Kind::EnumName:
        if (value.text().size() > EventDocument::kMaxTextBytes) {
            return note(IssueKind::TooLong, key, std::to_string(value.text().size()));
        }
        break;
    default:
        break;
    }
    if (key.size() > EventDocument::kMaxTextBytes) {
        return note(IssueKind::TooLong, key.substr(0, 64), std::to_string(key.size()));
    }
    return false;
}

void EventDocument::set(std::string_view key, const EventValue& value) {
    Impl& d = *impl_;
    if (mayBeRefused(key, value) && refuse(d.issues, key, value)) return;
    // A key is looked up before it is written, so a broken one is repaired first; a broken value
    // is found, and repaired, while it is written.
    if (!isAscii(key) && classifyByBytes(key) == TextClass::InvalidUtf8) {
        setRepairingKey(key, value);
        return;
    }
    d.put(key, value);
}

void EventDocument::setRepairingKey(std::string_view key, const EventValue& value) {
    std::string repaired;
    appendReplacingInvalidUtf8(repaired, key);
    impl_->note(Issue::Kind::InvalidUtf8, repaired, "key");
    impl_->put(repaired, value);
}

void EventDocument::set(const ValueMap& values) {
    for (const auto& [key, value] : values)
        set(key, EventValue(value));
}

std::size_t EventDocument::size() const {
    return impl_->slots.size();
}

bool EventDocument::contains(std::string_view key) const {
    return impl_->find(key, keyHash(key)) != nullptr;
}

const std::vector<EventDocument::Issue>& EventDocument::issues() const {
    return impl_->issues;
}

std::string_view EventDocument::json() {
    Impl& d = *impl_;
    if (d.patched) d.compact();
    if (!d.closed) d.text.Put('}');
    d.closed = true;
    return d.text.text();
}

std::string EventDocument::describe(const Issue& issue) {
    const std::string head = "Analytics property : " + issue.key;
    switch (issue.kind) {
    case Issue::Kind::InvalidType:
        return head + " has invalid type of: " + issue.detail;
    case Issue::Kind::NotFinite:
        return head + " has a value that is not a finite number: " + issue.detail;
    case Issue::Kind::InvalidUtf8:
        return head + " has a " + issue.detail + " that is not valid UTF-8; invalid bytes were replaced";
    case Issue::Kind::TooLong:
        return head + " has a text of " + issue.detail + " bytes, over the limit";
    }
    return head;
}

struct EventText::Impl {
    std::string buffer;
    TextOut out{buffer};
    std::vector<Issue> issues;
    ValueWriter values{issues};
    bool empty = true; // no member written since start()

    // A key that needs escaping or repair; makes room for the value again.
    [[gnu::noinline]] char* putKey(char* c, std::string_view key, const EventValue& value) {
        std::string repaired;
        if (!isAscii(key) && classifyByBytes(key) == TextClass::InvalidUtf8) {
            appendReplacingInvalidUtf8(repaired, key);
            issues.push_back({Issue::Kind::InvalidUtf8, repaired, "key"});
            key = repaired;
        }
        bool plain = true;
        out.advance(values.putString(out, c, key, plain, nullptr));
        out.reserve(room({}, value) + 1);
        return out.cursor();
    }

    // The ',' in front of every member but the first.
    char* separate(char* c) {
        if (!empty) *c++ = ',';
        empty = false;
        return c;
    }
};

EventText::EventText() : impl_(std::make_unique<Impl>()) {
    start();
}
EventText::~EventText() = default;
EventText::EventText(EventText&&) noexcept = default;
EventText& EventText::operator=(EventText&&) noexcept = default;

void EventText::start() {
    Impl& d = *impl_;
    d.out.start();
    d.out.Put('{');
    d.issues.clear();
    d.empty = true;
}

void EventText::member(std::string_view key, const EventValue& value) {
    Impl& d = *impl_;
    if (mayBeRefused(key, value) && refuse(d.issues, key, value)) return;
    d.out.reserve(room(key, value));
    char* c = d.separate(d.out.cursor());
    *c = '"';
    if (copyPlain(c + 1, key.data(), key.size())) {
        c += 1 + key.size();
        *c++ = '"';
    } else {
        c = d.putKey(c, key, value);
    }
    *c++ = ':';
    d.out.advance(d.values.putValue(d.out, c, value, key));
}

void EventText::members(std::string_view json) {
    if (json.empty()) return;
    Impl& d = *impl_;
    d.out.reserve(json.size() + 1);
    char* c = d.separate(d.out.cursor());
    std::memcpy(c, json.data(), json.size());
    d.out.advance(c + json.size());
}

std::string_view EventText::finish() {
    Impl& d = *impl_;
    d.out.Put('}');
    return d.out.text();
}

const std::vector<EventDocument::Issue>& EventText::issues() const {
    return impl_->issues;
}

void EventMembers::clear() {
    members_.clear();
    issues_.clear();
    std::fill(std::begin(seen_), std::end(seen_), 0);
}

std::size_t EventMembers::indexOf(std::string_view key) const {
    const std::uint32_t hash = keyHash(key);
    if ((seen_[(hash >> 6) & 3] & (std::uint64_t{1} << (hash & 63))) == 0) return members_.size();
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (members_[i].hash == hash && members_[i].key == key) return i;
    }
    return members_.size();
}

bool EventMembers::contains(std::string_view key) const {
    return indexOf(key) < members_.size();
}

void EventMembers::set(std::string_view key, const EventValue& value) {
    // The order of the checks and of the notes is EventDocument::set's: a refused value first,
    // then a repaired key, then a repaired text.
    if (mayBeRefused(key, value) && refuse(issues_, key, value)) return;
    std::string repairedKey;
    if (!isAscii(key) && classifyByBytes(key) == TextClass::InvalidUtf8) {
        appendReplacingInvalidUtf8(repairedKey, key);
        issues_.push_back({Issue::Kind::InvalidUtf8, repairedKey, "key"});
        key = repairedKey;
    }
    const std::size_t at = indexOf(key);
    Member* m = at < members_.size() ? &members_[at] : nullptr;
    if (m == nullptr) {
        m = &members_.emplace_back();
        m->key = std::string(key);
        m->hash = keyHash(key);
        seen_[(m->hash >> 6) & 3] |= std::uint64_t{1} << (m->hash & 63);
    }
    m->isText = isText(value.kind());
    if (!m->isText) {
        m->value = value;
        m->text.clear();
        return;
    }
    m->value = EventValue();
    const std::string_view text = value.text();
    if (!isAscii(text) && classifyByBytes(text) == TextClass::InvalidUtf8) {
        m->text.clear();
        appendReplacingInvalidUtf8(m->text, text);
        issues_.push_back({Issue::Kind::InvalidUtf8, std::string(key), "value"});
    } else {
        m->text.assign(text);
    }
}

void EventMembers::set(const ValueMap& values) {
    for (const auto& [key, value] : values)
        set(key, EventValue(value));
}

void EventMembers::writeTo(EventText& out) const {
    for (const Member& m : members_)
        out.member(m.key, m.isText ? EventValue(std::string_view(m.text)) : m.value);
}

void appendJsonString(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const char escape = kEscapes[byte];
        if (escape == 0) {
            out.push_back(ch);
            continue;
        }
        out.push_back('\\');
        out.push_back(escape);
        if (escape == 'u') {
            out.append("00");
            out.push_back("0123456789ABCDEF"[byte >> 4]);
            out.push_back("0123456789ABCDEF"[byte & 15]);
        }
    }
    out.push_back('"');
}

bool isEventText(std::string_view text) {
    if (text.empty() || text.front() != '{' || std::memchr(text.data(), '\0', text.size()) != nullptr)
        return false;
    // The collection endpoint reads events with the same library. Its parser keeps nesting on a
    // heap stack, so a hostile file full of nested brackets cannot exhaust the call stack, and it
    // refuses strings that are not valid UTF-8.
    return nlohmann::json::accept(text.begin(), text.end());
}

} // namespace sb
