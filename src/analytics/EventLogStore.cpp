#include "analytics/EventLogStore.h"

#include "analytics/EventDocument.h"
#include "platform/backend/Backend.h"
#include "platform/serial/AtomicFile.h"
#include "platform/serial/BinarySerializer.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace sb {

namespace {

// The journal is folded into the file before it outgrows the file (and at least at this size),
// so that the rewrites cost about as much as the bytes recorded.
constexpr std::size_t kMinFoldBytes = std::size_t{1} << 20;
// Where every change copies the whole journal (the browser), it is folded at this size: a copy
// per frame stays small, and a fold (a copy of the file) comes about every 200 events.
constexpr std::size_t kSmallJournalBytes = std::size_t{64} << 10;

// "64 MiB", "512 KiB", "1000 bytes".
std::string sizeText(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}
// A journal is at most about as large as the largest file plus one frame of records.
constexpr std::size_t kMaxJournalBytes = std::size_t{160} << 20;
// Emptied texts kept for reuse: about one batch of usual events; larger texts are released.
constexpr std::size_t kMaxSpareTexts = 512;
constexpr std::size_t kMaxSpareTextBytes = 2048;

// Bytes a character takes once URL-encoded: 1 for the unreserved ones, 3 ("%XX") for the others.
constexpr std::array<std::uint8_t, 256> kEncodedBytes = [] {
    std::array<std::uint8_t, 256> bytes{};
    for (int c = 0; c < 256; ++c) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        bytes[static_cast<std::size_t>(c)] = unreserved ? 1 : 3;
    }
    return bytes;
}();

std::size_t encodedEntryBytes(const std::string& s) {
    return 4 + s.size();
}

enum class BaseState { Ok, Missing, Unreadable };

struct Loaded {
    std::vector<std::string> events;
    BaseState baseState = BaseState::Missing;
    JournalBase base;
    std::string baseError;     // why the file could not be used
    std::string baseSetAside;  // where a damaged file went
    bool baseNotFound = false; // a first run
    std::size_t journalRecords = 0;
    bool journalStale = false;
    bool journalTorn = false;
    std::string journalDamage;
};

// Reads both files; `repair` moves damaged ones aside (the client), a reader leaves them.
Loaded readBoth(const std::filesystem::path& logPath, const std::filesystem::path& journalPath, bool repair) {
    Loaded out;
    if (repair) {
        removeStaleTemporaries(logPath);
        removeStaleTemporaries(journalPath);
    }
    FileReadResult file = readFileBounded(logPath, serial::kMaxFileBytes);
    switch (file.status) {
    case ReadStatus::NotFound:
        out.baseNotFound = true;
        out.baseError = file.error;
        break;
    case ReadStatus::IoError:
        out.baseState = BaseState::Unreadable;
        out.baseError = file.error;
        break;
    case ReadStatus::TooLarge:
    case ReadStatus::Ok: {
        auto decoded =
            file.status == ReadStatus::Ok
                ? decodeStringList(file.bytes)
                : SerialResult<std::vector<std::string>>{SerialStatus::Corrupt, {}, file.error, {}};
        if (decoded.ok()) {
            out.events = std::move(decoded.value);
            out.baseState = BaseState::Ok;
            out.base = journalBaseOf(file.bytes);
        } else {
            out.baseState = BaseState::Unreadable;
            out.baseError = logPath.filename().string() + ": " + decoded.error;
            if (repair) {
                SetAsideResult aside = setAsideCorruptFile(logPath);
                if (aside.ok) {
                    out.baseSetAside = aside.newPath.filename().string();
                } else {
                    out.baseError += " (" + aside.error + ")";
                }
            }
        }
        break;
    }
    }

    FileReadResult jfile = readFileBounded(journalPath, kMaxJournalBytes);
    if (jfile.status == ReadStatus::NotFound) return out;
    if (jfile.status != ReadStatus::Ok) {
        out.journalDamage = jfile.error;
        return out;
    }
    const JournalRead j = readJournal(jfile.bytes);
    out.journalTorn = j.torn;
    out.journalDamage = j.damage;
    if (!j.headerOk) return out;
    if (out.baseState == BaseState::Ok) {
        if (!(j.base == out.base)) {
            // Written before the file on disk: the save that made the file already holds it.
            out.journalStale = true;
            out.journalTorn = false;
            out.journalDamage.clear();
            return out;
        }
        applyJournal(out.events, j.records);
    } else {
        // The file it continues is gone or unreadable: its records still apply by position, to
        // stand-ins for the entries that file had, which are then left out.
        std::vector<std::string> list(j.base.present ? j.base.count : 0);
        applyJournal(list, j.records);
        std::erase_if(list, [](const std::string& s) { return s.empty(); });
        out.events = std::move(list);
    }
    out.journalRecords = j.records.size();
    return out;
}

} // namespace

EventLogStore::Limits EventLogStore::platformLimits() {
    const backend::GrowingFileLimits platform = backend::growingFileLimits();
    Limits limits;
    limits.maxFileBytes = std::min(platform.maxBytes, serial::kMaxFileBytes);
    limits.foldJournalBytes = platform.changesCopyWholeFile ? kSmallJournalBytes : 0;
    return limits;
}

void EventLogStore::setLimits(const Limits& limits) {
    limits_ = limits;
    limits_.maxFileBytes =
        std::clamp(limits.maxFileBytes, serial::kHeaderBytes + serial::kTrailerBytes, serial::kMaxFileBytes);
}

std::size_t formBodyBytes(std::string_view text) {
    // A table and no branch: a batch of 500 events is about 200 KB to size.
    std::size_t n = 0;
    for (const char c : text)
        n += kEncodedBytes[static_cast<unsigned char>(c)];
    return n;
}

void EventLogStore::reportError(const std::string& message) const {
    if (diagnostics_.error) diagnostics_.error(message);
}
void EventLogStore::reportInfo(const std::string& message) const {
    if (diagnostics_.info) diagnostics_.info(message);
}
void EventLogStore::reportWarning(const std::string& message) const {
    if (diagnostics_.warning) diagnostics_.warning(message);
}

void EventLogStore::load(const std::filesystem::path& dataDir) {
    inFlight_.clear();
    waiting_.clear();
    unjournaled_ = 0;
    journal_.close();
    if (dataDir.empty()) {
        logPath_.clear();
        journalPath_.clear();
        return;
    }
    logPath_ = dataDir / "tw_an_el5";
    journalPath_ = dataDir / "tw_an_el5.journal";
    Loaded l = readBoth(logPath_, journalPath_, true);

    if (l.baseNotFound && l.journalRecords == 0) {
        reportInfo("LoadEventLog: " + l.baseError);
    } else if (l.baseState == BaseState::Unreadable) {
        std::string message = "LoadEventLog: " + l.baseError;
        if (!l.baseSetAside.empty()) message += " (moved aside to " + l.baseSetAside + ")";
        if (l.journalRecords > 0)
            message += "; " + std::to_string(l.journalRecords) + " journal records were applied";
        reportError(message);
    }
    if (!l.journalDamage.empty()) {
        std::string message = "LoadEventLog: " + journalPath_.filename().string() + ": " + l.journalDamage +
                              "; the " + std::to_string(l.journalRecords) + " records before it were kept";
        SetAsideResult aside = setAsideCorruptFile(journalPath_);
        message += aside.ok ? " (moved aside to " + aside.newPath.filename().string() + ")"
                            : " (" + aside.error + ")";
        reportError(message);
    } else if (l.journalTorn) {
        reportError("LoadEventLog: " + journalPath_.filename().string() +
                    ": the last record was cut short (the game ended while writing it) and was dropped");
    }

    // Texts that are not whole event objects would spoil every batch they travel in.
    const std::size_t before = l.events.size();
    std::erase_if(l.events, [](const std::string& e) { return !isEventText(e); });
    const std::size_t dropped = before - l.events.size();
    if (dropped > 0) {
        reportError("LoadEventLog: " + std::to_string(dropped) +
                    " entries were not event texts and were left out");
    }
    waiting_ = std::move(l.events);

    // One clean state: the file holds everything and the journal is empty on top of it. When
    // that is already so (or there is nothing at all, a first start) nothing is written.
    const bool clean = l.journalRecords == 0 && dropped == 0 && l.journalDamage.empty() && !l.journalTorn;
    if (clean && l.baseState == BaseState::Ok) {
        fileBytes_ = l.base.bytes;
        journal_.reset(journalPath_, l.base);
    } else if (clean && l.baseNotFound) {
        fileBytes_ = 0;
        journal_.reset(journalPath_, JournalBase{});
    } else {
        save();
    }
}

void EventLogStore::record(std::string text) {
    waiting_.push_back(std::move(text));
    if (!logPath_.empty()) ++unjournaled_;
}

std::string EventLogStore::spareText() {
    if (spare_.empty()) return {};
    std::string text = std::move(spare_.back());
    spare_.pop_back();
    return text;
}

void EventLogStore::keepSpare(std::vector<std::string>& texts) {
    for (auto& t : texts) {
        if (spare_.size() >= kMaxSpareTexts) break;
        if (t.capacity() > kMaxSpareTextBytes) continue;
        t.clear();
        spare_.push_back(std::move(t));
    }
}

void EventLogStore::journalRecorded() {
    // Recorded events are always the newest waiting ones: every other change takes them to the
    // journal first.
    const std::size_t n = std::min(unjournaled_, waiting_.size());
    for (std::size_t i = waiting_.size() - n; i < waiting_.size(); ++i)
        journal_.append(JournalOp::Append, 0, waiting_[i]);
    unjournaled_ = 0;
}

const std::vector<std::string>& EventLogStore::takeBatch(std::size_t maxEvents, std::size_t maxBodyBytes) {
    journalRecorded();
    inFlight_.clear();
    // "datas=" and the brackets; each event adds its text and a comma, all URL-encoded.
    std::size_t body = 6 + 6;
    std::size_t n = 0;
    while (n < waiting_.size() && n < std::max<std::size_t>(maxEvents, 1)) {
        const std::size_t add = formBodyBytes(waiting_[n]) + (n > 0 ? 3 : 0);
        if (n > 0 && body + add > maxBodyBytes) break;
        body += add;
        ++n;
    }
    inFlight_.assign(std::make_move_iterator(waiting_.begin()),
                     std::make_move_iterator(waiting_.begin() + static_cast<std::ptrdiff_t>(n)));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
    return inFlight_;
}

void EventLogStore::batchAccepted() {
    if (inFlight_.empty()) return;
    journalRecorded();
    if (!logPath_.empty()) journal_.append(JournalOp::Accepted, static_cast<std::uint32_t>(inFlight_.size()));
    keepSpare(inFlight_);
    inFlight_.clear();
}

void EventLogStore::batchFailed() {
    if (inFlight_.empty()) return;
    journalRecorded();
    if (!logPath_.empty()) journal_.append(JournalOp::Requeued, static_cast<std::uint32_t>(inFlight_.size()));
    waiting_.insert(waiting_.end(), std::make_move_iterator(inFlight_.begin()),
                    std::make_move_iterator(inFlight_.end()));
    inFlight_.clear();
}

void EventLogStore::batchReturned() {
    if (inFlight_.empty()) return;
    waiting_.insert(waiting_.begin(), std::make_move_iterator(inFlight_.begin()),
                    std::make_move_iterator(inFlight_.end()));
    inFlight_.clear();
}

void EventLogStore::endFrame() {
    if (logPath_.empty()) return;
    journalRecorded();
    if (!journal_.hasPending()) return;
    std::string error;
    if (!journal_.flush(error)) {
        writeFailed(error);
        return;
    }
    writeWorked();
    const std::size_t fold =
        limits_.foldJournalBytes > 0 ? limits_.foldJournalBytes : std::max(kMinFoldBytes, fileBytes_);
    // The cap is of the file and the journal together: past it, the fold drops the oldest.
    if (journal_.size() > fold || fileBytes_ + journal_.size() > limits_.maxFileBytes) save();
}

void EventLogStore::save() {
    if (logPath_.empty()) return;
    // Should the save fail, the journal goes on with everything recorded.
    journalRecorded();
    // Over the file limit the oldest waiting events go; the batch in flight may still arrive. The
    // file leaves a quarter of the cap to its journal, so that a log at the cap is not rewritten
    // whole for every few events recorded, and once it must drop, it drops an eighth of the cap
    // more, so that a long time offline says so now and then rather than at every save.
    const std::size_t usable = limits_.maxFileBytes - serial::kHeaderBytes - serial::kTrailerBytes;
    const std::size_t limit = usable - usable / 4;
    const std::size_t target = limit - usable / 8;
    std::size_t total = 0;
    for (const auto& e : inFlight_)
        total += encodedEntryBytes(e);
    for (const auto& e : waiting_)
        total += encodedEntryBytes(e);
    std::size_t drop = 0;
    const std::size_t count = inFlight_.size() + waiting_.size();
    const bool over = total > limit || count > serial::kMaxListEntries;
    while (over && drop < waiting_.size() && (total > target || count - drop > serial::kMaxListEntries)) {
        total -= encodedEntryBytes(waiting_[drop]);
        ++drop;
    }
    if (drop > 0) {
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(drop));
        reportError("SaveEventLog: the event log is larger than " + sizeText(limits_.maxFileBytes) +
                    "; the " + std::to_string(drop) + " oldest events were dropped");
    }

    std::string bytes;
    if (inFlight_.empty()) {
        bytes = encodeStringList(waiting_);
    } else {
        std::vector<std::string> all;
        all.reserve(inFlight_.size() + waiting_.size());
        all.insert(all.end(), inFlight_.begin(), inFlight_.end());
        all.insert(all.end(), waiting_.begin(), waiting_.end());
        bytes = encodeStringList(all);
    }
    if (FileResult w = writeFileAtomically(logPath_, bytes); !w) {
        // The journal still continues the old file: keep appending to it.
        writeFailed(w.error);
        std::string ignored;
        journal_.flush(ignored);
        return;
    }
    fileBytes_ = bytes.size();
    journal_.reset(journalPath_, journalBaseOf(bytes));
    writeWorked();
}

void EventLogStore::writeFailed(const std::string& error) {
    const WriteHealth::Change change = health_.failed();
    if (change != WriteHealth::Change::None)
        reportError("SaveEventLog: " + error +
                    (change == WriteHealth::Change::FailingOnAndOff ? kOnAndOffNote : ""));
}

void EventLogStore::writeWorked() {
    if (health_.worked()) reportWarning("SaveEventLog: the event log is written again");
}

std::vector<std::string> EventLogStore::takeAll() {
    journalRecorded();
    std::vector<std::string> taken = std::move(waiting_);
    waiting_.clear();
    waiting_.reserve(taken.size());
    return taken;
}

EventLogView readEventLogFiles(const std::filesystem::path& logPath) {
    std::filesystem::path journalPath = logPath;
    journalPath += ".journal";
    Loaded l = readBoth(logPath, journalPath, false);
    EventLogView view;
    view.events = std::move(l.events);
    if (l.baseState == BaseState::Unreadable) view.error = l.baseError;
    if (!l.journalDamage.empty()) {
        view.notice = journalPath.filename().string() + ": " + l.journalDamage;
    } else if (l.journalTorn) {
        view.notice = journalPath.filename().string() + ": the last record was cut short";
    }
    return view;
}

} // namespace sb
