/*
 * Encodes string-to-value maps and string lists into a checksummed binary frame, decodes them
 * again, and saves or loads such frames as whole files. Encoding sizes the payload first, because
 * the header carries that size, then appends entries through a ByteWriter and seals the result
 * with a CRC. Decoding runs the other way: readFrame checks the frame as a whole, and only then
 * does a ByteReader walk the payload entry by entry. Saving passes the encoded bytes through
 * checkedWrite; loading goes through readFile, which turns decoder errors into a file moved aside.
 */
#include "platform/serial/BinarySerializer.h"

#include <array>
#include <bit>
#include <unordered_set>

namespace sb {

namespace {

constexpr std::array<char, 4> kMagic = {'S', 'B', 'D', 'F'};
// The kind byte keeps a list file from being decoded as a map and the reverse, since the two
// frames are otherwise alike.
constexpr std::uint8_t kKindMap = 1;
constexpr std::uint8_t kKindList = 2;

// These numbers are stored in files, so renumbering one would make existing files decode wrongly.
// They start at 1 and are separate from the variant's index, which starts at 0.
enum Tag : std::uint8_t {
    TagInt32 = 1,
    TagInt64 = 2,
    TagFloat32 = 3,
    TagFloat64 = 4,
    TagString = 5,
    TagBool = 6
};

// Smallest possible entries, used to refuse counts the payload cannot hold before reserving.
constexpr std::size_t kMinMapEntryBytes = 4 + 1 + 1; // empty key, tag, bool
// A payload of 10 bytes can hold at most 10 / 4 = 2 strings, so a count of 3 is refused before any
// memory is reserved.
constexpr std::size_t kMinListEntryBytes = 4;        // empty string

// CRC-32 (IEEE), eight bytes per step ("slicing by 8"): table k maps a byte to its CRC after k
// further zero bytes.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeCrcTables() {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Eight rounds, one per bit, lowest bit first. For n = 128 the first seven rounds only
        // shift the set bit down to 1, and the eighth yields 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    // Each table is built from the one before it by feeding one more zero byte through table 0, so
    // table 0 must be complete first.
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFU];
    }
    return t;
}
// Being constexpr, the tables are computed at compile time and need no initialisation order or
// locking at run time.
constexpr auto kCrcTables = makeCrcTables();

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters. The caller must guarantee four readable bytes.
std::uint32_t littleEndian32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Append-only output buffer. The capacity is a hint that avoids regrowth when the size was
// computed exactly; a wrong one costs time, not correctness.
class ByteWriter {
public:
    explicit ByteWriter(std::size_t capacity) { out_.reserve(capacity); }

    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) { little(v, 2); }
    void u32(std::uint32_t v) { little(v, 4); }
    void u64(std::uint64_t v) { little(v, 8); }
    void bytes(std::string_view v) { out_.append(v); }
    // The length prefix is four bytes, which is the 4 that the payload sums in the encoders add
    // for each key or string.
    void text(std::string_view v) {
        u32(static_cast<std::uint32_t>(v.size()));
        bytes(v);
    }
    std::size_t size() const { return out_.size(); }
    // Moves the buffer out, so the writer should not be used for output afterwards.
    std::string take() { return std::move(out_); }
    std::string_view view() const { return out_; }

private:
    // Lowest byte first: 0x0102 written with count 2 gives the bytes 02 01.
    void little(std::uint64_t v, int count) {
        for (int i = 0; i < count; ++i)
            out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFFU));
    }
    std::string out_;
};

// Cursor over borrowed bytes, which must outlive the reader and the views it hands out. A read
// that does not fit returns false and changes neither the position nor the output, so reads can be
// chained with ||.
class ByteReader {
public:
    explicit ByteReader(std::string_view data) : data_(data) {}

    std::size_t remaining() const { return data_.size() - pos_; }
    bool u8(std::uint8_t& v) {
        std::uint64_t wide = 0;
        if (!little(wide, 1)) return false;
        v = static_cast<std::uint8_t>(wide);
        return true;
    }
    bool u16(std::uint16_t& v) {
        std::uint64_t wide = 0;
        if (!little(wide, 2)) return false;
        v = static_cast<std::uint16_t>(wide);
        return true;
    }
    bool u32(std::uint32_t& v) {
        std::uint64_t wide = 0;
        if (!little(wide, 4)) return false;
        v = static_cast<std::uint32_t>(wide);
        return true;
    }
    bool u64(std::uint64_t& v) { return little(v, 8); }
    bool bytes(std::size_t count, std::string_view& v) {
        // Compared with what remains rather than by adding to pos_, so a huge count cannot wrap
        // around and pass. It relies on pos_ staying within the data.
        if (count > remaining()) return false;
        v = data_.substr(pos_, count);
        pos_ += count;
        return true;
    }

private:
    bool little(std::uint64_t& v, std::size_t count) {
        if (count > remaining()) return false;
        v = 0;
        // The cast to unsigned char comes first because a plain char of 0x80 or more may be
        // negative, and widening it would set all the higher bits.
        for (std::size_t i = 0; i < count; ++i) {
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
        }
        pos_ += count;
        return true;
    }
    std::string_view data_;
    std::size_t pos_ = 0;
};

// Bytes for the type tag plus the value, so the string "abc" takes 1 + 4 + 3 = 8. This must agree
// with what encodeValueMap writes, or the header's payload size will be wrong and the decoder will
// refuse the file.
std::size_t encodedSize(const TypedValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return 1 + 4 + s->size();
    if (std::holds_alternative<std::int32_t>(value) || std::holds_alternative<float>(value)) return 1 + 4;
    if (std::holds_alternative<bool>(value)) return 1 + 1;
    // The two types left are the 64-bit integer and the double.
    return 1 + 8;
}

// The fields add up to 4 + 2 + 1 + 1 + 4 + 4 = 16 bytes, which must equal kHeaderBytes and follow
// the order in which readFrame reads them.
void writeHeader(ByteWriter& w, std::uint8_t kind, std::size_t count, std::size_t payloadBytes) {
    w.bytes(std::string_view(kMagic.data(), kMagic.size()));
    w.u16(serial::kVersion);
    w.u8(kind);
    w.u8(0);
    w.u32(static_cast<std::uint32_t>(count));
    w.u32(static_cast<std::uint32_t>(payloadBytes));
}

std::string seal(ByteWriter& w) {
    // The checksum is computed before it is appended, so it covers the header and payload but not
    // itself.
    w.u32(crc32(w.view()));
    return w.take();
}

template <class T>
SerialResult<T> corrupt(std::string message) {
    SerialResult<T> result;
    result.status = SerialStatus::Corrupt;
    result.error = std::move(message);
    return result;
}

// The payload is a view into the input given to readFrame and is valid only as long as those bytes
// are.
struct Frame {
    std::uint32_t count = 0;
    std::string_view payload;
};

// Checks everything outside the payload; on success `frame` holds the entry count and the
// payload bytes, already known to be intact.
std::string readFrame(std::string_view bytes, std::uint8_t expectedKind, Frame& frame) {
    const std::size_t fixed = serial::kHeaderBytes + serial::kTrailerBytes;
    if (bytes.size() < fixed) {
        return "truncated: " + std::to_string(bytes.size()) + " bytes, fewer than the " +
               std::to_string(fixed) + " of an empty file";
    }
    ByteReader header(bytes);
    std::string_view magic;
    std::uint16_t version = 0;
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    std::uint32_t payloadBytes = 0;
    // The results of these reads can be ignored because the size check above guarantees more bytes
    // than the header needs.
    header.bytes(kMagic.size(), magic);
    header.u16(version);
    header.u8(kind);
    header.u8(flags);
    header.u32(frame.count);
    header.u32(payloadBytes);
    // Identity comes before integrity: a foreign file or another version is named as such instead
    // of being reported as truncated or as a checksum mismatch.
    if (magic != std::string_view(kMagic.data(), kMagic.size())) return "not a data file (bad magic number)";
    if (version != serial::kVersion) return "unsupported version " + std::to_string(version);
    if (kind != expectedKind)
        return "holds kind " + std::to_string(kind) + ", expected " + std::to_string(expectedKind);
    if (flags != 0) return "unknown flags " + std::to_string(flags);
    const std::size_t expected = fixed + payloadBytes;
    if (bytes.size() < expected) {
        return "truncated: " + std::to_string(bytes.size()) + " of " + std::to_string(expected) + " bytes";
    }
    if (bytes.size() > expected) {
        return std::to_string(bytes.size() - expected) + " unexpected bytes after the end";
    }
    // The size now equals the expected size exactly, so the trailer is the last four bytes and the
    // cuts below stay in range.
    ByteReader trailer(bytes.substr(expected - serial::kTrailerBytes));
    std::uint32_t stored = 0;
    trailer.u32(stored);
    if (stored != crc32(bytes.substr(0, expected - serial::kTrailerBytes))) return "checksum mismatch";
    frame.payload = bytes.substr(serial::kHeaderBytes, payloadBytes);
    return {};
}

std::string entryError(std::size_t index, const char* what) {
    return "entry " + std::to_string(index) + ": " + what;
}

} // namespace

// The register starts with all bits set and is inverted at the end, so empty input gives 0.
std::uint32_t crc32(std::string_view bytes) {
    const auto& t = kCrcTables;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::uint32_t c = 0xFFFFFFFFU;
    for (; n >= 8; n -= 8, p += 8) {
        // The running CRC is 32 bits wide and therefore mixes into the first four bytes only. The
        // first byte has seven more after it in this step and uses table 7; the eighth has none
        // and uses table 0.
        const std::uint32_t one = littleEndian32(p) ^ c;
        const std::uint32_t two = littleEndian32(p + 4);
        c = t[7][one & 0xFFU] ^ t[6][(one >> 8) & 0xFFU] ^ t[5][(one >> 16) & 0xFFU] ^ t[4][one >> 24] ^
            t[3][two & 0xFFU] ^ t[2][(two >> 8) & 0xFFU] ^ t[1][(two >> 16) & 0xFFU] ^ t[0][two >> 24];
    }
    // Handles the last 0 to 7 bytes one at a time; 19 bytes take two steps of eight and three of
    // these.
    for (; n > 0; --n, ++p)
        c = t[0][(c ^ *p) & 0xFFU] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

std::string encodeValueMap(const ValueMap& map) {
    // One entry with key "a" and an int32 adds 4 + 1 + 5 = 10 bytes, which makes a file of 16 + 10
    // + 4 = 30.
    std::size_t payload = 0;
    for (const auto& [key, value] : map)
        payload += 4 + key.size() + encodedSize(value);
    ByteWriter w(serial::kHeaderBytes + payload + serial::kTrailerBytes);
    writeHeader(w, kKindMap, map.size(), payload);
    for (const auto& [key, value] : map) {
        w.text(key);
        // The value's type picks the branch at compile time. Numbers go out through unsigned types
        // of the same width and floats as raw bits, so -0 and NaN payloads are kept as they are.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    w.u8(TagInt32);
                    w.u32(static_cast<std::uint32_t>(v));
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    w.u8(TagInt64);
                    w.u64(static_cast<std::uint64_t>(v));
                } else if constexpr (std::is_same_v<T, float>) {
                    w.u8(TagFloat32);
                    w.u32(std::bit_cast<std::uint32_t>(v));
                } else if constexpr (std::is_same_v<T, double>) {
                    w.u8(TagFloat64);
                    w.u64(std::bit_cast<std::uint64_t>(v));
                } else if constexpr (std::is_same_v<T, std::string>) {
                    w.u8(TagString);
                    w.text(v);
                } else {
                    // A new alternative in TypedValue stops the build here instead of being
                    // written as a bool.
                    static_assert(std::is_same_v<T, bool>);
                    w.u8(TagBool);
                    w.u8(v ? 1 : 0);
                }
            },
            value);
    }
    return seal(w);
}

std::string encodeStringList(std::span<const std::string> list) {
    std::size_t payload = 0;
    for (const auto& s : list)
        payload += 4 + s.size();
    ByteWriter w(serial::kHeaderBytes + payload + serial::kTrailerBytes);
    writeHeader(w, kKindList, list.size(), payload);
    for (const auto& s : list)
        w.text(s);
    return seal(w);
}

SerialResult<ValueMap> decodeValueMap(std::string_view bytes) {
    using Result = SerialResult<ValueMap>;
    Frame frame;
    if (std::string error = readFrame(bytes, kKindMap, frame); !error.empty())
        return corrupt<ValueMap>(error);
    // The cap and the space test both precede the reserve calls. With 10 payload bytes at most 10
    // / 6 = 1 entry is believable, so a count of 2 fails here.
    if (frame.count > serial::kMaxMapEntries || frame.count > frame.payload.size() / kMinMapEntryBytes) {
        return corrupt<ValueMap>("count " + std::to_string(frame.count) + " cannot fit in " +
                                 std::to_string(frame.payload.size()) + " bytes");
    }
    Result result;
    result.value.reserve(frame.count);
    // Holds views into the input rather than copies of the keys; the input outlives this
    // function's loop.
    std::unordered_set<std::string_view> seen;
    seen.reserve(frame.count);
    ByteReader r(frame.payload);
    for (std::size_t i = 0; i < frame.count; ++i) {
        std::uint32_t keyLength = 0;
        std::string_view key;
        if (!r.u32(keyLength) || !r.bytes(keyLength, key))
            return corrupt<ValueMap>(entryError(i, "key runs past the end"));
        // appendNew does not search for an existing key, so this test is what keeps the keys of
        // the result unique.
        if (!seen.insert(key).second) return corrupt<ValueMap>(entryError(i, "repeated key"));
        std::uint8_t tag = 0;
        if (!r.u8(tag)) return corrupt<ValueMap>(entryError(i, "type runs past the end"));
        TypedValue value;
        bool complete = false;
        switch (tag) {
        case TagInt32: {
            std::uint32_t v = 0;
            // A failed read leaves v at 0 and the value is still assigned, but the check after the
            // switch discards it before it can reach the result.
            complete = r.u32(v);
            value = static_cast<std::int32_t>(v);
            break;
        }
        case TagInt64: {
            std::uint64_t v = 0;
            complete = r.u64(v);
            value = static_cast<std::int64_t>(v);
            break;
        }
        case TagFloat32: {
            std::uint32_t v = 0;
            complete = r.u32(v);
            value = std::bit_cast<float>(v);
            break;
        }
        case TagFloat64: {
            std::uint64_t v = 0;
            complete = r.u64(v);
            value = std::bit_cast<double>(v);
            break;
        }
        case TagString: {
            std::uint32_t length = 0;
            std::string_view text;
            // The length is used only if it was read, and the text is copied only once it is known
            // to fit, so an overlong length allocates nothing.
            complete = r.u32(length) && r.bytes(length, text);
            if (complete) value = std::string(text);
            break;
        }
        case TagBool: {
            std::uint8_t v = 0;
            complete = r.u8(v);
            // Accepting other bytes as true would let one value have several encodings, and saving
            // again would change the file.
            if (complete && v > 1) return corrupt<ValueMap>(entryError(i, "bool is neither 0 nor 1"));
            value = v == 1;
            break;
        }
        default:
            // An unknown type cannot be skipped, because its length is unknown and the next entry
            // could not be found.
            return corrupt<ValueMap>(entryError(i, "unknown value type"));
        }
        if (!complete) return corrupt<ValueMap>(entryError(i, "value runs past the end"));
        result.value.appendNew(key, std::move(value));
    }
    // Catches a count that is too small, such as 1 in front of two entries, which would otherwise
    // drop data silently.
    if (r.remaining() != 0) return corrupt<ValueMap>("payload holds bytes after the last entry");
    return result;
}

SerialResult<std::vector<std::string>> decodeStringList(std::string_view bytes) {
    using List = std::vector<std::string>;
    Frame frame;
    if (std::string error = readFrame(bytes, kKindList, frame); !error.empty()) return corrupt<List>(error);
    if (frame.count > serial::kMaxListEntries || frame.count > frame.payload.size() / kMinListEntryBytes) {
        return corrupt<List>("count " + std::to_string(frame.count) + " cannot fit in " +
                             std::to_string(frame.payload.size()) + " bytes");
    }
    SerialResult<List> result;
    result.value.reserve(frame.count);
    ByteReader r(frame.payload);
    for (std::size_t i = 0; i < frame.count; ++i) {
        std::uint32_t length = 0;
        std::string_view text;
        if (!r.u32(length) || !r.bytes(length, text))
            return corrupt<List>(entryError(i, "string runs past the end"));
        // Copies the text, so the list does not depend on the input bytes. Unlike map keys,
        // repeated strings are allowed.
        result.value.emplace_back(text);
    }
    if (r.remaining() != 0) return corrupt<List>("payload holds bytes after the last entry");
    return result;
}

namespace {

// The caller passes the same cap its decoder checks. A refusal returns before the file on disk is
// touched.
FileResult checkedWrite(const std::filesystem::path& path, std::size_t count, std::size_t maxCount,
                        const std::string& bytes) {
    // A file the loader would refuse is not written: the old one is worth more than one never read.
    if (count > maxCount || bytes.size() > serial::kMaxFileBytes) {
        return FileResult::failure("cannot save " + path.string() + ": " + std::to_string(count) +
                                   " entries in " + std::to_string(bytes.size()) +
                                   " bytes exceed what a load would accept");
    }
    return writeFileAtomically(path, bytes);
}

// T is named by the caller because it appears only in the return type. The decoder's result owns
// its strings, so the file's bytes may go when this returns.
template <class T, class Decode>
SerialResult<T> readFile(const std::filesystem::path& path, Decode decode) {
    removeStaleTemporaries(path);
    FileReadResult file = readFileBounded(path, serial::kMaxFileBytes);
    SerialResult<T> result;
    switch (file.status) {
    case ReadStatus::Ok:
        break;
    // A missing or unreadable file returns at once and is not moved: there is nothing to move, or
    // its content may be fine on a later run.
    case ReadStatus::NotFound:
        result.status = SerialStatus::NotFound;
        result.error = std::move(file.error);
        return result;
    case ReadStatus::IoError:
        result.status = SerialStatus::IoError;
        result.error = std::move(file.error);
        return result;
    // An oversized file counts as corrupt but was never loaded, so it skips decoding and joins the
    // move-aside path below.
    case ReadStatus::TooLarge:
        result.status = SerialStatus::Corrupt;
        result.error = std::move(file.error);
        break;
    }
    if (result.status == SerialStatus::Ok) result = decode(file.bytes);
    if (result.ok()) return result;

    result.error = path.filename().string() + ": " + result.error;
    SetAsideResult aside = setAsideCorruptFile(path);
    if (aside.ok) {
        result.setAside = aside.newPath;
        result.error += " (moved aside to " + aside.newPath.filename().string() + ")";
    } else {
        // A failed move leaves the status as Corrupt and setAside empty; the message then carries
        // both reasons.
        result.error += " (" + aside.error + ")";
    }
    return result;
}

} // namespace

FileResult writeValueMapFile(const std::filesystem::path& path, const ValueMap& map) {
    return checkedWrite(path, map.size(), serial::kMaxMapEntries, encodeValueMap(map));
}

FileResult writeStringListFile(const std::filesystem::path& path, std::span<const std::string> list) {
    return checkedWrite(path, list.size(), serial::kMaxListEntries, encodeStringList(list));
}

SerialResult<ValueMap> readValueMapFile(const std::filesystem::path& path) {
    return readFile<ValueMap>(path, [](std::string_view bytes) { return decodeValueMap(bytes); });
}

SerialResult<std::vector<std::string>> readStringListFile(const std::filesystem::path& path) {
    return readFile<std::vector<std::string>>(path,
                                              [](std::string_view bytes) { return decodeStringList(bytes); });
}

} // namespace sb
