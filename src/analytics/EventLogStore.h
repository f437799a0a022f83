#pragma once

#include "analytics/EventJournal.h"
#include "platform/util/WriteHealth.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

// The event log: the events recorded and not yet accepted by the endpoint, oldest first, in
// memory and on disk. On disk it is the event-log file ("tw_an_el5", rewritten whole at save
// moments) plus the journal beside it, which receives every change in between and is synced
// once at the end of each frame that changed something. A batch in flight stays in the files
// until the endpoint has accepted it.
//
// In memory the log is the batch in flight (if any) followed by the events waiting; on disk it
// is the same list in the same order.
class EventLogStore {
public:
    struct Diagnostics {
        std::function<void(const std::string&)> error;   // always written
        std::function<void(const std::string&)> info;    // written at the DEBUG level only
        std::function<void(const std::string&)> warning; // always written: writing works again
    };

    struct Limits {
        // The most the event-log file and its journal hold together on disk: beyond it the
        // oldest waiting events are dropped (a save writes at most three quarters of it, leaving
        // the rest to the journal). At most what a load accepts (64 MiB).
        std::size_t maxFileBytes = std::size_t{64} << 20;
        // The journal is folded into the file once it is larger than this; 0: once it is larger
        // than the file (and at least 1 MiB), so that the rewrites cost about as much as the bytes
        // recorded. A platform that copies the whole journal at every change wants it small.
        std::size_t foldJournalBytes = 0;
    };
    // The limits of the platform the game runs on (backend::growingFileLimits).
    static Limits platformLimits();

    void setDiagnostics(Diagnostics d) { diagnostics_ = std::move(d); }
    void setLimits(const Limits& limits);
    const Limits& limits() const { return limits_; }

    // Reads the file and the journal of `dataDir` (empty: memory only). Damaged files are moved
    // aside and reported once; the log holds what could be read. The files are brought into one
    // clean state before this returns.
    void load(const std::filesystem::path& dataDir);

    // Appends an event text. Its journal record is written from the log at the end of the frame
    // (or before the next change that is not a recording), so a recording costs no copy.
    void record(std::string text);
    // An emptied text buffer of an accepted batch, for the next event text to be written into
    // (an empty string when none is left): the texts of a steady stream of events reuse the
    // memory of those the endpoint took, instead of one allocation and one release per event.
    std::string spareText();

    const std::vector<std::string>& waiting() const { return waiting_; }
    const std::vector<std::string>& inFlight() const { return inFlight_; }
    bool empty() const { return waiting_.empty(); }
    std::size_t size() const { return waiting_.size(); }

    // Moves the oldest waiting events, at most `maxEvents` and at most `maxBodyBytes` once sent
    // as the form body, into the batch in flight (always at least one). Nothing is written.
    const std::vector<std::string>& takeBatch(std::size_t maxEvents, std::size_t maxBodyBytes);
    // The endpoint accepted the batch: it leaves the log and the files.
    void batchAccepted();
    // The batch failed: it goes back behind the events waiting.
    void batchFailed();
    // The batch goes back where it was, before the events waiting (to be sent again in smaller
    // parts). On disk it never left that place, so nothing is written.
    void batchReturned();

    // End of frame: the changes of this frame reach the disk (one write, one data sync). Folds
    // the journal into the file when it has grown larger than the file.
    void endFrame();
    // A save moment: the whole log goes into the file and the journal starts again.
    void save();

    // Removes every waiting event from memory (tools, benchmarks); the files are not touched.
    std::vector<std::string> takeAll();

    std::filesystem::path logPath() const { return logPath_; }
    std::filesystem::path journalPath() const { return journalPath_; }

private:
    void reportError(const std::string& message) const;
    void reportInfo(const std::string& message) const;
    void reportWarning(const std::string& message) const;
    // Hands the events recorded since the last call to the journal's pending records.
    void journalRecorded();
    void keepSpare(std::vector<std::string>& texts);

    Diagnostics diagnostics_;
    Limits limits_;
    std::filesystem::path logPath_;
    std::filesystem::path journalPath_;
    std::vector<std::string> inFlight_;
    std::vector<std::string> waiting_;
    // The newest waiting events whose journal records are not written yet.
    std::size_t unjournaled_ = 0;
    std::vector<std::string> spare_;
    JournalFile journal_;
    std::size_t fileBytes_ = 0;
    WriteHealth health_; // whether writes fail: reported once, and again when they work
    void writeFailed(const std::string& error);
    void writeWorked();
};

// The body size of a form field "datas" holding these events, URL-encoded.
std::size_t formBodyBytes(std::string_view text);

// What a reader (--print-event-log) sees: the file and its journal, without changing either.
struct EventLogView {
    std::vector<std::string> events;
    std::string error;  // a file that cannot be read at all
    std::string notice; // the journal's torn or damaged end, when it has one
};
EventLogView readEventLogFiles(const std::filesystem::path& logPath);

} // namespace sb
