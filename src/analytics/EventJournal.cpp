#include "analytics/EventJournal.h"

#include "platform/backend/Backend.h"
#include "platform/serial/AtomicFile.h"
#include "platform/serial/BinarySerializer.h"

#include <algorithm>
#include <cstring>

namespace sb {

namespace {

constexpr char kMagic[4] = {'S', 'B', 'J', 'L'};
constexpr std::uint16_t kVersion = 1;

void putU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint32_t getU32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint16_t getU16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

bool allZero(std::string_view b) {
    return std::all_of(b.begin(), b.end(), [](char c) { return c == 0; });
}

} // namespace

JournalBase journalBaseOf(std::string_view fileBytes) {
    JournalBase base;
    if (fileBytes.size() < serial::kHeaderBytes + serial::kTrailerBytes) return base;
    base.present = true;
    base.count = getU32(fileBytes, 8);
    base.bytes = static_cast<std::uint32_t>(fileBytes.size());
    base.crc = getU32(fileBytes, fileBytes.size() - 4);
    return base;
}

std::string encodeJournalHeader(const JournalBase& base) {
    std::string out(kMagic, sizeof kMagic);
    putU16(out, kVersion);
    putU16(out, base.present ? 1 : 0);
    putU32(out, base.count);
    putU32(out, base.bytes);
    putU32(out, base.crc);
    putU32(out, crc32(out));
    return out;
}

void appendJournalRecord(std::string& out, JournalOp op, std::uint32_t n, std::string_view text) {
    const std::size_t start = out.size();
    out.push_back(static_cast<char>(op));
    putU32(out, op == JournalOp::Append ? static_cast<std::uint32_t>(text.size()) : n);
    if (op == JournalOp::Append) out.append(text);
    putU32(out, crc32(std::string_view(out).substr(start)));
}

JournalRead readJournal(std::string_view bytes) {
    JournalRead r;
    if (bytes.empty()) return r; // an empty file holds nothing
    if (bytes.size() < journal::kHeaderBytes) {
        r.damage = "cut short: " + std::to_string(bytes.size()) + " bytes, fewer than a header";
        return r;
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        r.damage = "not a journal (no SBJL header)";
        return r;
    }
    if (getU32(bytes, 20) != crc32(bytes.substr(0, 20))) {
        r.damage = "the header's checksum does not match";
        return r;
    }
    if (getU16(bytes, 4) != kVersion) {
        r.damage = "journal version " + std::to_string(getU16(bytes, 4)) + " is not known";
        return r;
    }
    const std::uint16_t flags = getU16(bytes, 6);
    r.headerOk = true;
    r.base.present = (flags & 1) != 0;
    r.base.count = getU32(bytes, 8);
    r.base.bytes = getU32(bytes, 12);
    r.base.crc = getU32(bytes, 16);

    std::size_t at = journal::kHeaderBytes;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        auto stop = [&](const std::string& what) {
            // Damage that runs to the end of the file is the record a kill cut short (or the
            // zeros a crash can leave past the last write); anything else is real damage.
            if (allZero(rest)) {
                r.torn = true;
            } else {
                r.damage = what + " at byte " + std::to_string(at);
            }
        };
        if (rest.size() < journal::kRecordOverhead) {
            r.torn = true;
            break;
        }
        const auto op = static_cast<unsigned char>(rest[0]);
        const std::uint32_t n = getU32(rest, 1);
        if (op < 1 || op > 3) {
            stop("unknown record kind " + std::to_string(op));
            break;
        }
        const std::size_t payload = op == 1 ? n : 0;
        if (op == 1 && n > journal::kMaxEventBytes) {
            stop("an event of " + std::to_string(n) + " bytes");
            break;
        }
        if (rest.size() < journal::kRecordOverhead + payload) {
            r.torn = true;
            break;
        }
        const std::size_t body = 5 + payload;
        if (getU32(rest, body) != crc32(rest.substr(0, body))) {
            if (rest.size() == body + 4) {
                r.torn = true; // the last record, written only in part
            } else {
                stop("a record whose checksum does not match");
            }
            break;
        }
        r.records.push_back(
            {static_cast<JournalOp>(op), n, op == 1 ? rest.substr(5, payload) : std::string_view{}});
        at += body + 4;
    }
    return r;
}

void applyJournal(std::vector<std::string>& list, const std::vector<JournalRecord>& records) {
    // Accepted and requeued records touch the front; the front is consumed through an offset and
    // compacted once, so a long journal stays linear.
    std::size_t front = 0;
    for (const JournalRecord& rec : records) {
        const std::size_t live = list.size() - front;
        const std::size_t n = std::min<std::size_t>(rec.n, live);
        switch (rec.op) {
        case JournalOp::Append:
            list.emplace_back(rec.text);
            break;
        case JournalOp::Accepted:
            front += n;
            break;
        case JournalOp::Requeued:
            for (std::size_t i = 0; i < n; ++i)
                list.push_back(std::move(list[front + i]));
            front += n;
            break;
        }
    }
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(front));
}

void JournalFile::append(JournalOp op, std::uint32_t n, std::string_view text) {
    // Called for every recorded event: three copies into the buffer, the checksum comes later.
    const std::uint32_t v = op == JournalOp::Append ? static_cast<std::uint32_t>(text.size()) : n;
    const char head[5] = {static_cast<char>(op), static_cast<char>(v & 0xFF),
                          static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
                          static_cast<char>(v >> 24)};
    constexpr char kUnsealed[4] = {};
    pending_.append(head, sizeof head);
    if (op == JournalOp::Append) pending_.append(text);
    pending_.append(kUnsealed, sizeof kUnsealed);
}

JournalFile::~JournalFile() {
    close();
}

void JournalFile::close() {
    file_.close();
    size_ = 0;
    created_ = false;
}

void JournalFile::reset(const std::filesystem::path& path, const JournalBase& base) {
    close();
    pending_.clear();
    sealed_ = 0;
    path_ = path;
    base_ = base;
}

bool JournalFile::flush(std::string& error) {
    if (pending_.empty()) return true;
    if (path_.empty()) {
        error = "the journal has no file";
        return false;
    }
    // Seals the records appended since the last flush with their checksums; those of a flush that
    // failed are sealed already, so a long run of failing frames costs no more per frame.
    for (std::size_t start = sealed_; start < pending_.size();) {
        const std::size_t length =
            5 +
            (static_cast<JournalOp>(pending_[start]) == JournalOp::Append ? getU32(pending_, start + 1) : 0);
        const std::uint32_t crc = crc32(std::string_view(pending_).substr(start, length));
        for (int i = 0; i < 4; ++i)
            pending_[start + length + static_cast<std::size_t>(i)] =
                static_cast<char>((crc >> (8 * i)) & 0xFF);
        start += length + 4;
    }
    sealed_ = pending_.size();

    if (!created_) {
        // The first records since the reset: the header and the records replace whatever journal
        // is there, in one atomic write.
        const std::string bytes = encodeJournalHeader(base_) + pending_;
        if (FileResult w = writeFileAtomically(path_, bytes); !w) {
            error = w.error;
            return false;
        }
        if (!file_.open(path_, error)) {
            // The records are in the file, but it cannot be appended to: the next flush writes
            // the whole journal again, with these records.
            return false;
        }
        created_ = true;
        size_ = bytes.size();
        pending_.clear();
        sealed_ = 0;
        return true;
    }

    // A record written in part would hide every record after it: a failed append is cut off.
    if (std::string why; !file_.append(pending_, size_, why)) {
        error = "cannot write the journal: " + why;
        return false;
    }
    size_ += pending_.size();
    pending_.clear();
    sealed_ = 0;
    // Where files live in memory (the browser), the platform copies the journal into storage
    // that outlives the page; on a disk this costs nothing.
    if (const std::string kept = backend::fileChanged(path_); !kept.empty()) {
        error = "cannot keep " + path_.string() + ": " + kept;
        return false;
    }
    return true;
}

} // namespace sb
