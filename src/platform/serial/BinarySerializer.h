#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/AtomicFile.h"
#include "platform/serial/TypedValue.h"

namespace sb {

// Binary files for a string-to-value map and for a list of strings.
//
// Layout (all integers little-endian):
//   magic "SBDF" | u16 version (1) | u8 kind (1 map, 2 list) | u8 flags (0) | u32 count |
//   u32 payload bytes | payload | u32 CRC-32 of everything before it
// Map entry: u32 key length, key bytes, u8 type, value. Types: 1 int32, 2 int64, 3 float32 and
// 4 float64 (IEEE bits), 5 string (u32 length, bytes), 6 bool (one byte, 0 or 1).
// List entry: u32 length, bytes.
//
// Decoding never trusts a length or a count: each is checked against the bytes that remain
// before anything is allocated, so memory use is bounded by the size of the input, and any
// damaged, truncated or hostile input gives an error result, never a crash or an exception.
namespace serial {
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderBytes = 16;
inline constexpr std::size_t kTrailerBytes = 4;
// Sane caps. Larger files are refused before they are read and larger counts before anything is
// reserved, which bounds the memory a hostile file can make a load take (an event log of this size
// would be some hundred thousand events that never reached the collection endpoint).
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxMapEntries = std::size_t{1} << 16;
inline constexpr std::size_t kMaxListEntries = std::size_t{1} << 20;
} // namespace serial

enum class SerialStatus {
    Ok,
    NotFound, // no file: a first run, not a fault
    IoError,  // the file exists but could not be read
    Corrupt,  // read, but not a valid file of the expected kind (damaged, truncated, foreign)
};

template <class T>
struct SerialResult {
    SerialStatus status = SerialStatus::Ok;
    T value{};
    std::string error;              // empty when ok
    std::filesystem::path setAside; // where a corrupt file was moved, when it was

    bool ok() const { return status == SerialStatus::Ok; }
};

std::uint32_t crc32(std::string_view bytes);

std::string encodeValueMap(const ValueMap& map);
std::string encodeStringList(std::span<const std::string> list);

SerialResult<ValueMap> decodeValueMap(std::string_view bytes);
SerialResult<std::vector<std::string>> decodeStringList(std::string_view bytes);

// Whole-file save and load. Saving is atomic (see writeFileAtomically). Loading a file that is
// present but corrupt moves it aside (see setAsideCorruptFile) and reports Corrupt with the
// decoder's message, so that the caller starts empty without destroying the old file at its
// next save.
FileResult writeValueMapFile(const std::filesystem::path& path, const ValueMap& map);
FileResult writeStringListFile(const std::filesystem::path& path, std::span<const std::string> list);
SerialResult<ValueMap> readValueMapFile(const std::filesystem::path& path);
SerialResult<std::vector<std::string>> readStringListFile(const std::filesystem::path& path);

} // namespace sb
