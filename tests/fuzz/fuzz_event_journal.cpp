// libFuzzer target for the event-log journal reader. Each input is read as it comes and again as
// a journal whose header and record checksums were recomputed, so that the fuzzer reaches the
// record checks behind them. Whatever is read must apply to a log without fault and survive a
// write-and-read round trip unchanged.
//   cmake -DCMAKE_CXX_COMPILER=clang++ -DSANDBAG_BUILD_FUZZ=ON ... && ./fuzz_event_journal -max_total_time=60

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analytics/EventJournal.h"
#include "platform/serial/BinarySerializer.h"

namespace {

void check(std::string_view bytes) {
    const sb::JournalRead read = sb::readJournal(bytes);
    if (!read.headerOk) return;
    std::string again = sb::encodeJournalHeader(read.base);
    for (const auto& r : read.records) {
        if (r.op == sb::JournalOp::Append &&
            (r.text.data() < bytes.data() || r.text.data() + r.text.size() > bytes.data() + bytes.size()))
            __builtin_trap();
        sb::appendJournalRecord(again, r.op, r.n, r.text);
    }
    const sb::JournalRead reread = sb::readJournal(again);
    if (!reread.headerOk || reread.torn || !reread.damage.empty() ||
        reread.records.size() != read.records.size())
        __builtin_trap();
    std::vector<std::string> log(read.base.count % 64, std::string("{}"));
    sb::applyJournal(log, read.records);
}

void putCrc(std::string& bytes, std::size_t at, std::size_t length) {
    const std::uint32_t crc = sb::crc32(std::string_view(bytes).substr(at, length));
    for (int i = 0; i < 4; ++i)
        bytes[at + length + static_cast<std::size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
}

// The same bytes with a journal header in front and every checksum made right.
std::string repaired(std::string_view input) {
    std::string bytes = sb::encodeJournalHeader(sb::JournalBase{true, 3, 40, 7});
    bytes.append(input);
    std::size_t at = sb::journal::kHeaderBytes;
    while (at + sb::journal::kRecordOverhead <= bytes.size()) {
        const auto op = static_cast<unsigned char>(bytes[at]);
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(bytes[at + 1 + static_cast<std::size_t>(i)]);
        const std::size_t payload = op == 1 ? n : 0;
        if (at + sb::journal::kRecordOverhead + payload > bytes.size()) break;
        putCrc(bytes, at, 5 + payload);
        at += sb::journal::kRecordOverhead + payload;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input);
    const std::string fixed = repaired(input);
    check(fixed);
    return 0;
}
