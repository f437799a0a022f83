#pragma once

#include "platform/serial/PlatformFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

// The append-only journal beside the event-log file ("tw_an_el5.journal"). The event-log file is
// rewritten whole only at save moments (pause, quit, start); between them every change of the
// log is one small record appended here and made durable once at the end of the frame:
//
//   header: "SBJL" | u16 version (1) | u16 flags (bit 0: a base file existed) |
//           u32 base count | u32 base bytes | u32 base CRC | u32 CRC-32 of the 20 bytes before
//   record: u8 op | u32 n | payload | u32 CRC-32 of op, n and payload
//     op 1 Append:   payload is n bytes, one event text appended at the end of the log
//     op 2 Accepted: no payload; the first n events were accepted by the endpoint and leave
//     op 3 Requeued: no payload; the first n events failed and move behind the others
//
// The header names the event-log file the records continue: its entry count, its size and the
// CRC in its trailer. A journal whose base does not match the file on disk was written before
// that file (the save finished, the journal's reset did not) and is already part of it.
namespace journal {
inline constexpr std::size_t kHeaderBytes = 24;
inline constexpr std::size_t kRecordOverhead = 9; // op, n, CRC
inline constexpr std::uint32_t kMaxEventBytes = 16u << 20;
} // namespace journal

// Which event-log file a journal continues.
struct JournalBase {
    bool present = false; // false: there was no event-log file
    std::uint32_t count = 0;
    std::uint32_t bytes = 0;
    std::uint32_t crc = 0;
    bool operator==(const JournalBase&) const = default;
};

// The identity of an encoded event-log file (see BinarySerializer.h for its layout).
JournalBase journalBaseOf(std::string_view fileBytes);

enum class JournalOp : std::uint8_t { Append = 1, Accepted = 2, Requeued = 3 };

struct JournalRecord {
    JournalOp op = JournalOp::Append;
    std::uint32_t n = 0;
    std::string_view text; // Append only; points into the bytes that were read
};

struct JournalRead {
    bool headerOk = false;
    JournalBase base;
    std::vector<JournalRecord> records; // every whole record before the first damaged one
    bool torn = false;                  // the last record was cut short (a kill mid-write)
    std::string damage;                 // non-empty: damaged before its end; what and where
};

std::string encodeJournalHeader(const JournalBase& base);
void appendJournalRecord(std::string& out, JournalOp op, std::uint32_t n, std::string_view text = {});
// Never throws, never trusts a length: a hostile input gives a damage text, not a crash.
JournalRead readJournal(std::string_view bytes);

// Applies the records to the list they continue, in order. Counts larger than the list are
// clamped (only a damaged journal has them).
void applyJournal(std::vector<std::string>& list, const std::vector<JournalRecord>& records);

// The journal file. Records are collected in memory and reach the disk in one write and one data
// sync per flush() (once per frame that changed the log). After a reset the file is left as it is
// until the first flush that has records: that flush replaces it (atomically) by the new header and
// the records, later flushes append. A journal left from before the reset names an older base and
// is ignored by the loader, so a start or a save with nothing recorded writes nothing here.
class JournalFile {
public:
    JournalFile() = default;
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Starts a journal on `base` at `path`. Pending records are dropped: they are part of the
    // file the caller has just saved.
    void reset(const std::filesystem::path& path, const JournalBase& base);
    void close();

    // Cheap enough for every recorded event: the bytes are copied, the checksum is computed
    // when the frame's records are flushed.
    void append(JournalOp op, std::uint32_t n, std::string_view text = {});
    bool hasPending() const { return !pending_.empty(); }
    // Bytes in the file (without what is pending).
    std::size_t size() const { return size_; }
    // Writes what is pending and syncs it. When the write fails the file is cut back to its last
    // whole record and the records stay pending for the next flush. When the records are in the
    // file but the platform could not keep the file (backend::fileChanged), they are not pending
    // any more and the next flush keeps the whole file again.
    bool flush(std::string& error);

private:
    std::filesystem::path path_;
    JournalBase base_;
    bool created_ = false; // the file on disk is this journal (not one from before the reset)
    backend::AppendFile file_;
    std::size_t size_ = 0;
    std::string pending_;    // whole records; their checksums are written by flush()
    std::size_t sealed_ = 0; // bytes of pending_ whose checksums are written
};

} // namespace sb
