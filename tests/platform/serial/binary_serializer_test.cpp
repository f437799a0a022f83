/*
 * Checks the binary format for value maps and string lists, first in memory and then as files.
 * Sample values go through encode and decode and must come back unchanged, while hand-built frames
 * and random mutations must be refused with an error or decode to something that encodes stably.
 * Because a checksum guards the payload, frame and reseal compute a matching one; without it the
 * decoder would stop there and the later checks would go untested. The file tests add what happens
 * on disk: damaged files are moved aside, and a refused save keeps the previous file.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/AllocationCounter.h"
#include "../../support/TempDir.h"
#include "platform/serial/BinarySerializer.h"

namespace sb {
namespace {

// Mixes strings, both integer widths, both float widths and bools, with values that a careless
// encoding loses: the sign of zero, a subnormal float, an empty key and an embedded NUL.
ValueMap sampleMap() {
    ValueMap map;
    map.set("user_id", std::string("player-1"));
    map.set("i32", std::numeric_limits<std::int32_t>::min());
    map.set("i64", std::int64_t{1766480000000});
    map.set("f32", 0.99f);
    map.set("f64", -0.0);
    map.set("inf", std::numeric_limits<double>::infinity());
    map.set("tiny", std::numeric_limits<float>::denorm_min());
    map.set("yes", true);
    map.set("no", false);
    map.set("", std::string());
    // The explicit length keeps the text after the NUL. It counts UTF-8 bytes: 16 for the first
    // word, 1 for the NUL, 2 + 1 + 10 for the rest, 30 in all.
    map.set("ключ", std::string("значение\0с нулём", 30));
    return map;
}

std::vector<std::string> sampleList() {
    // The last string is longer than a 16-bit length could express (65535).
    return {R"({"type":"a","time":1})", "", std::string("nul\0inside", 10), std::string(70000, 'x')};
}

// A file frame around a hand-made payload, with a valid checksum, so that tests reach the
// payload checks behind the checksum.
std::string frame(std::uint8_t kind, std::uint32_t count, const std::string& payload,
                  std::uint16_t version = 1) {
    std::string out = "SBDF";
    // Writes the low byte first, whatever the host's byte order: put(0x0102, 2) appends 02 01.
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // With the magic these fields make a 16-byte header. Count is taken from the caller and not
    // checked against the payload, so a test can make the two disagree.
    put(version, 2);
    put(kind, 1);
    put(0, 1);
    put(count, 4);
    put(payload.size(), 4);
    out += payload;
    // The checksum covers everything before it, header included, so it has to be appended last.
    put(crc32(out), 4);
    return out;
}

// Same byte order as in frame: u32(1) is 01 00 00 00. Returning a std::string keeps the zero bytes
// when payloads are concatenated.
std::string u32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// Overwrites the last four bytes with the checksum of all bytes before them. Shorter input is
// returned as it is, since size() - 4 would wrap around. Length fields are not repaired, so a cut
// file still disagrees with its header.
std::string reseal(std::string bytes) {
    if (bytes.size() < 4) return bytes;
    const std::uint32_t c = crc32(std::string_view(bytes).substr(0, bytes.size() - 4));
    bytes.replace(bytes.size() - 4, 4, u32(c));
    return bytes;
}

TEST(BinarySerializerTest, RoundTripKeepsValuesTypesAndOrder) {
    const ValueMap map = sampleMap();
    const auto decoded = decodeValueMap(encodeValueMap(map));
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.value, map); // equal variants also have equal types
    // -0.0 == 0.0, so the comparison of the maps cannot notice a lost sign.
    EXPECT_TRUE(std::signbit(std::get<double>(*decoded.value.find("f64"))));

    ValueMap nan;
    // A NaN never equals itself, so its bits are compared, including the low ones that a
    // conversion might drop.
    nan.set("nan", std::bit_cast<float>(0x7FC00123U));
    const auto nanBack = decodeValueMap(encodeValueMap(nan));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<float>(*nanBack.value.find("nan"))), 0x7FC00123U);

    const auto list = sampleList();
    const auto listBack = decodeStringList(encodeStringList(list));
    ASSERT_TRUE(listBack.ok()) << listBack.error;
    EXPECT_EQ(listBack.value, list);
    EXPECT_TRUE(decodeStringList(encodeStringList(std::vector<std::string>{})).ok());
    EXPECT_TRUE(decodeValueMap(encodeValueMap({})).ok());
}

TEST(BinarySerializerTest, RefusesDamagedAndHostileInput) {
    const std::string validMap = encodeValueMap(sampleMap());
    const std::string validList = encodeStringList(sampleList());
    std::string flipped = validList;
    // Offset 40 lies behind the 16-byte header, so the header checks still pass and the checksum
    // has to catch the change.
    flipped[40] ^= 0x10;
    std::string badMagic = validList;
    badMagic[0] = 'X';

    // In frame, kind 1 is a map and kind 2 a list. A map entry is a key length, the key, a type
    // byte and the value, so the smallest takes 4 + 0 + 1 + 1 = 6 bytes. Literals such as "k\x02"
    // and "abc" stay apart because a hex escape would swallow the letters a to c as further
    // digits.
    const struct {
        const char* name;
        std::string bytes;
        bool asMap;
        const char* message;
    } cases[] = {
        {"empty", "", false, "truncated"},
        {"header only", validList.substr(0, 16), false, "truncated"},
        {"bad magic", badMagic, false, "magic"},
        {"newer version", frame(2, 0, "", 2), false, "unsupported version 2"},
        {"map read as list", validMap, false, "kind"},
        {"list read as map", validList, true, "kind"},
        {"one byte short", validList.substr(0, validList.size() - 1), false, "truncated"},
        {"trailing byte", validList + "x", false, "after the end"},
        {"flipped bit", flipped, false, "checksum"},
        {"count beyond payload", frame(2, 0xFFFFFFFF, u32(0)), false, "cannot fit"},
        {"string past the end", frame(2, 1, u32(0xFFFFFFF0) + "abc"), false, "past the end"},
        {"bytes after entries", frame(2, 1, u32(1) + "ab"), false, "after the last entry"},
        {"unknown value type", frame(1, 1, u32(1) + "k" + "\x09" + u32(0)), true, "unknown value type"},
        {"bool neither 0 nor 1", frame(1, 1, u32(1) + "k" + "\x06" + "\x02"), true, "bool"},
        {"repeated key", frame(1, 2, u32(1) + "k\x06\x01" + u32(1) + "k\x06\x00"), true, "repeated key"},
        {"int64 cut short", frame(1, 1, u32(1) + "k\x02" + "abc"), true, "past the end"},
        {"too many keys", frame(1, 70000, std::string(70000 * 6, '\0')), true, "cannot fit"},
    };
    for (const auto& c : cases) {
        const std::string error = c.asMap ? decodeValueMap(c.bytes).error : decodeStringList(c.bytes).error;
        const SerialStatus status =
            c.asMap ? decodeValueMap(c.bytes).status : decodeStringList(c.bytes).status;
        EXPECT_EQ(status, SerialStatus::Corrupt) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    // Stops one byte short of the full size, so each prefix tried is incomplete and must fail.
    for (std::size_t n = 0; n < validMap.size(); ++n) {
        ASSERT_FALSE(decodeValueMap(std::string_view(validMap).substr(0, n)).ok()) << "prefix " << n;
    }
}

// Random damage, bounded so that it runs in every test run; the libFuzzer target explores the
// same decoder without a bound where clang is available.
TEST(BinarySerializerTest, SurvivesRandomMutations) {
    // The fixed seed repeats the same inputs in the same build, so the round number in a failure
    // message is enough to find the bytes again.
    std::mt19937 random(20240601);
    const std::string seeds[] = {encodeValueMap(sampleMap()), encodeStringList(sampleList()),
                                 encodeStringList(std::vector<std::string>{"a", "bc", "def"})};
    const std::uint32_t interesting[] = {0,          1,          0x7F,       0x80, 0xFF, 0xFFFF,
                                         0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 16,   20};
    int decodedOk = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = seeds[random() % std::size(seeds)];
        // In the long sample nearly every random offset falls into the 70000 filler bytes. The
        // tiny list gives lengths and header a fair share of the damage.
        if (bytes.size() > 2000 && random() % 2 == 0)
            bytes = encodeStringList(std::vector<std::string>{"x", "yy"});
        const int mutations = 1 + static_cast<int>(random() % 4);
        // A cut at offset 0 empties the string, and the modulo below would then divide by zero.
        for (int m = 0; m < mutations && !bytes.empty(); ++m) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 6) {
            case 0:
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                break;
            case 1:
                bytes[at] = static_cast<char>(random());
                break;
            case 2:
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(at, std::string(1 + random() % 8, static_cast<char>(random())));
                break;
            case 4:
                bytes.erase(at, 1 + random() % 8);
                break;
            case 5:
                // Overwrites four bytes in place to forge a length or count; too close to the end,
                // this mutation does nothing.
                if (at + 4 <= bytes.size())
                    bytes.replace(at, 4, u32(interesting[random() % std::size(interesting)]));
                break;
            }
        }
        if (random() % 4 != 0) bytes = reseal(bytes); // reach past the checksum most of the time

        // Reset after the input is built and read before anything is encoded again, so only the
        // two decodes count.
        test::resetAllocationStats();
        const auto map = decodeValueMap(bytes);
        const auto list = decodeStringList(bytes);
        const auto stats = test::allocationStats();
        // Memory must follow the input size, not a forged count: a 20-byte file claiming
        // 0xFFFFFFFF entries may use at most 64 * 20 + 4096 = 5376 bytes.
        ASSERT_LE(stats.bytes, 64 * bytes.size() + 4096) << "round " << round;
        ASSERT_EQ(map.ok(), map.error.empty());
        ASSERT_EQ(list.ok(), list.error.empty());
        if (map.ok()) {
            // Compared as bytes: a mutated float may be a NaN, which never equals itself.
            const std::string again = encodeValueMap(map.value);
            ASSERT_EQ(encodeValueMap(decodeValueMap(again).value), again);
            ++decodedOk;
        }
        if (list.ok()) {
            ASSERT_EQ(decodeStringList(encodeStringList(list.value)).value, list.value);
            ++decodedOk;
        }
    }
    EXPECT_GT(decodedOk, 0); // some mutations keep a valid file, so both outcomes were exercised
}

TEST(BinarySerializerTest, FilesRoundTripAndCorruptFilesAreSetAside) {
    test::TempDir dir;
    const auto props = dir / "tw_an_us";
    const auto log = dir / "tw_an_el5";

    const auto missing = readStringListFile(log);
    EXPECT_EQ(missing.status, SerialStatus::NotFound);
    EXPECT_TRUE(missing.setAside.empty());

    ASSERT_TRUE(writeValueMapFile(props, sampleMap()).ok);
    ASSERT_TRUE(writeStringListFile(log, sampleList()).ok);
    EXPECT_EQ(readValueMapFile(props).value, sampleMap());
    EXPECT_EQ(readStringListFile(log).value, sampleList());

    // Damage the log: the load reports it, starts empty and keeps the damaged bytes aside.
    std::string bytes = encodeStringList(std::vector<std::string>{"{}"});
    // The last four bytes are the checksum and the two before them the text "{}", so this turns
    // "{" into "z" and leaves the checksum stale.
    bytes[bytes.size() - 6] ^= 1;
    ASSERT_TRUE(writeFileAtomically(log, bytes).ok);
    const auto damaged = readStringListFile(log);
    EXPECT_EQ(damaged.status, SerialStatus::Corrupt);
    EXPECT_TRUE(damaged.value.empty());
    // Only the start of the new name is compared, as the part after "corrupt-" is not fixed here.
    EXPECT_NE(damaged.error.find("tw_an_el5: checksum mismatch (moved aside to tw_an_el5.corrupt-"),
              std::string::npos)
        << damaged.error;
    EXPECT_FALSE(std::filesystem::exists(log));
    ASSERT_EQ(readFileBounded(damaged.setAside, 1 << 20).bytes, bytes);

    // The next save writes a fresh file and leaves the set-aside copy alone.
    ASSERT_TRUE(writeStringListFile(log, std::vector<std::string>{"{\"n\":1}"}).ok);
    EXPECT_EQ(readStringListFile(log).value, std::vector<std::string>{"{\"n\":1}"});
    EXPECT_TRUE(std::filesystem::exists(damaged.setAside));

    // A path that is not a file is an I/O problem, not ours to move.
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(readValueMapFile(dir / "folder").status, SerialStatus::IoError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST(BinarySerializerTest, KeepsOnlyTheNewestSetAsideCopies) {
    test::TempDir dir;
    const auto log = dir / "tw_an_el5";
    // Each read moves the damaged file away, so every round starts without a log and adds one
    // copy.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(writeFileAtomically(log, "garbage " + std::to_string(i)).ok);
        ASSERT_EQ(readStringListFile(log).status, SerialStatus::Corrupt);
    }
    std::vector<std::string> kept;
    // Lists the whole folder, so a log left in place would show up as an extra entry. Copies are
    // told apart by content, sorted because the listing has no fixed order.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        kept.push_back(readFileBounded(e.path(), 100).bytes);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"garbage 2", "garbage 3", "garbage 4"}));
}

TEST(BinarySerializerTest, DoesNotWriteAFileTheLoaderWouldRefuse) {
    test::TempDir dir;
    const auto props = dir / "tw_an_us";
    ASSERT_TRUE(writeValueMapFile(props, sampleMap()).ok);
    ValueMap huge;
    // The <= makes it one entry more than the limit. The keys are distinct numbers, so appendNew
    // never gets a repeated one.
    for (std::size_t i = 0; i <= serial::kMaxMapEntries; ++i)
        huge.appendNew(std::to_string(i), true);
    const FileResult result = writeValueMapFile(props, huge);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(readValueMapFile(props).value, sampleMap());
}

} // namespace
} // namespace sb
