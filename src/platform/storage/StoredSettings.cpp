/*
 * Serves settings from a map in memory and passes changes on to the persistent copy, keeping track
 * of the keys that copy still lacks. set and deleteKey change values_ first and then hand only the
 * key to writeKey, so memory has to be right before a write starts. While a batch is open the key
 * waits in batched_, and commitBatch writes the collected keys when the outermost batch ends. A
 * key whose write failed stays in pending_ and is tried again after a later write succeeds.
 * Without store_ (before open, after close or inspect) changes stay in memory.
 */
#include "platform/storage/StoredSettings.h"

#include "platform/log/Log.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <ctime>

// The platform-independent half of the store: the in-memory values, the pending and batched
// keys and the recovery rules. Reading and writing the persistent copy is the backend's
// (SqliteStoredSettings on the desktop, WebStoredSettings in the browser).
namespace sb {

namespace fs = std::filesystem;

namespace {

bool sameValue(const StoredSettings::Value& a, const StoredSettings::Value& b) {
    // A change of type alone counts as a change: int 1 and float 1 differ here, so the new type
    // gets written.
    if (a.index() != b.index()) return false;
    // Bitwise for floats: -0 differs from +0 and a stored NaN equals itself.
    if (const float* fa = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

} // namespace

StoredSettings::StoredSettings() = default;
StoredSettings::~StoredSettings() = default;
StoredSettings::StoredSettings(StoredSettings&&) noexcept = default;
StoredSettings& StoredSettings::operator=(StoredSettings&&) noexcept = default;

// log_ is null until open or inspect has run, so a store used purely in memory stays silent.
void StoredSettings::error(std::string_view message) const {
    if (log_ != nullptr) log_->error(message);
}

bool StoredSettings::open(const fs::path& dataDir, Log& log) {
    // Comes before log_ is replaced, because close may still report to the log of the previous
    // session. It leaves values_ alone, hence the separate clear.
    close();
    values_.clear();
    log_ = &log;

    std::error_code ec;
    fs::create_directories(dataDir, ec);
    // The second test catches a path that exists as something other than a folder without ec being
    // set; the message then says "not a folder".
    if (ec || !fs::is_directory(dataDir)) {
        error("SETTINGS: cannot create the data folder " + dataDir.string() + ": " +
              (ec ? ec.message() : std::string("not a folder")) +
              "; settings are kept in memory for this run");
        return false;
    }
    // Absolute, so that a folder name such as "file:..." is never taken for an SQLite URI (this
    // SQLite build interprets URIs in every file name).
    file_ = fs::absolute(dataDir / kFileName, ec);
    if (ec) {
        error("SETTINGS: cannot resolve the data folder " + dataDir.string() + ": " + ec.message() +
              "; settings are kept in memory for this run");
        file_.clear();
        return false;
    }

    std::string reason;
    OpenResult result = openFile(reason);
    if (result == OpenResult::Corrupt) {
        std::string keptAs;
        if (!setAside(keptAs)) {
            error("SETTINGS: " + file_.string() + " is unreadable (" + reason +
                  ") and could not be moved aside (" + keptAs +
                  "); the file is left as it is and settings are kept in memory for this run");
            file_.clear();
            return false;
        }
        // Logged before the second openFile, which reuses reason and would overwrite why the old
        // file was rejected.
        error("SETTINGS: " + file_.string() + " is unreadable (" + reason + "); kept it as " + keptAs +
              " and started with empty settings");
        // With the damaged file out of the way this attempt starts a fresh one. If it does not
        // give Ok either, the check below falls back to memory.
        result = openFile(reason);
    }
    if (result != OpenResult::Ok) {
        // Not a damaged file (locked, no permission, I/O error): leave it alone, a later run may
        // read it again.
        error("SETTINGS: cannot open " + file_.string() + ": " + reason +
              "; settings are kept in memory for this run");
        values_.clear();
        file_.clear();
        return false;
    }
    return true;
}

bool StoredSettings::inspect(const fs::path& dataDir, Log& log) {
    close();
    values_.clear();
    log_ = &log;
    std::error_code ec;
    const fs::path file = fs::absolute(dataDir / kFileName, ec);
    if (ec) {
        error("SETTINGS: cannot resolve the data folder " + dataDir.string() + ": " + ec.message());
        return false;
    }
    const fs::file_status st = fs::status(file, ec);
    // A missing file may be reported through ec as well as through the returned status; that case
    // has to pass, since it means an empty store and not a failure.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        error("SETTINGS: cannot read " + file.string() + ": " + ec.message());
        return false;
    }
    if (!fs::exists(st)) return true; // nothing stored yet
    // openFile reads the path from file_. The local copy is still needed for the message below,
    // because close clears file_.
    file_ = file;
    std::string reason;
    const OpenResult result = openFile(reason, true);
    // The values stay readable; the file is closed so that nothing is ever written to it.
    close();
    if (result == OpenResult::Ok) return true;
    values_.clear();
    error("SETTINGS: " + file.string() +
          (result == OpenResult::Corrupt ? " is unreadable (" : " cannot be read (") + reason +
          "); nothing was changed");
    return false;
}

// The batch holds a reference, so the store must outlive it and must not be moved while it is
// open. With two nested batches the depth goes 1, 2, 1, 0, and the commit happens at 0.
StoredSettings::Batch::Batch(StoredSettings& settings) : settings_(settings) {
    ++settings_.batchDepth_;
}

StoredSettings::Batch::~Batch() {
    if (--settings_.batchDepth_ == 0) settings_.commitBatch();
}

void StoredSettings::commitBatch() {
    if (batched_.empty()) return;
    std::set<std::string, std::less<>> keys = std::move(batched_);
    // A moved-from set has no guaranteed content, so it is emptied explicitly before the next
    // batch collects keys.
    batched_.clear();
    if (!store_) return;
    // Keys that failed earlier ride along: the stored copy then matches memory again.
    keys.insert(pending_.begin(), pending_.end());
    std::string reason;
    if (writeKeysTogether(keys, reason)) {
        pending_.clear();
        writeRecovered();
        return;
    }
    std::string names;
    for (const std::string& k : keys)
        names += (names.empty() ? "\"" : ", \"") + k + "\"";
    // The whole group becomes pending, since none of it was kept. Keys that were pending already
    // are simply found again.
    pending_.insert(keys.begin(), keys.end());
    writeFailed("could not save " + names + " together: " + reason);
}

void StoredSettings::close() {
    // Has to run before the resets below: it depends on store_ and on pending_ being truly empty,
    // not just cleared.
    if (store_ && pending_.empty() && health_.settle() && log_ != nullptr)
        log_->warning("SETTINGS: saving works again; every value is on disk");
    store_.reset();
    pending_.clear();
    batched_.clear();
    file_.clear();
}

// No conversion between types: after setFloat("x", 2), getInt("x", 7) gives 7, although
// hasKey("x") is true.
int StoredSettings::getInt(std::string_view key, int def) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return def;
    const int* v = std::get_if<int>(&it->second);
    return v != nullptr ? *v : def;
}

float StoredSettings::getFloat(std::string_view key, float def) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return def;
    const float* v = std::get_if<float>(&it->second);
    return v != nullptr ? *v : def;
}

std::string StoredSettings::getString(std::string_view key, std::string_view def) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::string(def);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v != nullptr ? *v : std::string(def);
}

bool StoredSettings::hasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

std::vector<StoredSettings::Entry> StoredSettings::all() const {
    std::vector<Entry> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_)
        out.push_back({key, value});
    return out;
}

void StoredSettings::setInt(std::string_view key, int value) {
    set(key, value);
}
void StoredSettings::setFloat(std::string_view key, float value) {
    set(key, value);
}
void StoredSettings::setString(std::string_view key, std::string_view value) {
    set(key, std::string(value));
}

void StoredSettings::set(std::string_view key, Value value) {
    auto it = values_.find(key);
    // True when no write of this key is outstanding. Equal values in memory are not enough to
    // skip: if the file holds 5 and saving 7 failed, setting 7 again matches memory but must still
    // be written.
    const bool onDisk = pending_.find(key) == pending_.end() && batched_.find(key) == batched_.end();
    // Rewriting an unchanged value would cost a disk sync for nothing.
    if (it != values_.end() && onDisk && sameValue(it->second, value)) return;
    if (it == values_.end()) {
        it = values_.emplace(std::string(key), std::move(value)).first;
    } else {
        it->second = std::move(value);
    }
    if (!store_) return;
    if (batchDepth_ > 0) {
        // Only the key is noted, and a set holds it once, so setting coins to 10 and then 20 in
        // one batch saves just 20.
        batched_.insert(it->first);
        return;
    }
    std::string reason;
    if (!writeKey(it->first, reason)) {
        pending_.insert(it->first);
        writeFailed("could not save \"" + it->first + "\": " + reason);
        return;
    }
    if (!onDisk) pending_.erase(it->first);
    // A write has just worked, so this is the moment to try the keys that failed earlier. With
    // none pending it still reports the success to health_.
    retryPending();
}

void StoredSettings::deleteKey(std::string_view key) {
    const auto it = values_.find(key);
    // The file never holds a key that is neither cached nor pending.
    if (it == values_.end() && pending_.find(key) == pending_.end() && batched_.find(key) == batched_.end())
        return;
    const std::string name(key);
    if (it != values_.end()) values_.erase(it);
    if (!store_) return;
    if (batchDepth_ > 0) {
        batched_.insert(name);
        return;
    }
    std::string reason;
    // The key is already gone from values_, and that absence is what makes writeKey remove it from
    // the stored copy.
    if (!writeKey(name, reason)) {
        pending_.insert(name);
        writeFailed("could not delete \"" + name + "\": " + reason);
        return;
    }
    pending_.erase(name);
    retryPending();
}

void StoredSettings::deleteAll() {
    if (!store_) {
        values_.clear();
        return;
    }
    if (values_.empty() && pending_.empty()) return;
    std::string reason;
    if (eraseAllStored(reason)) {
        pending_.clear();
        values_.clear();
        writeRecovered();
        return;
    }
    // Collected before values_ is cleared, as the names would be lost otherwise. Once the values
    // are gone, each pending key stands for a delete still to be carried out.
    for (const auto& [key, value] : values_)
        pending_.insert(key);
    values_.clear();
    writeFailed("could not delete all settings: " + reason);
}

// Writes pending keys one at a time and drops each only after its write succeeded. It stops at the
// first failure: with a, b and c pending and b failing, b and c remain for the next attempt.
void StoredSettings::retryPending() {
    while (!pending_.empty()) {
        const std::string key = *pending_.begin();
        std::string reason;
        if (!writeKey(key, reason)) {
            writeFailed("could not save \"" + key + "\" again: " + reason);
            return;
        }
        pending_.erase(pending_.begin());
    }
    writeRecovered();
}

void StoredSettings::writeFailed(const std::string& what) {
    // A full or read-only disk fails every write: said once, and again when it clears.
    const WriteHealth::Change change = health_.failed();
    if (change == WriteHealth::Change::None) return;
    error("SETTINGS: " + what + "; values are kept for this run and saved as soon as writing works again" +
          (change == WriteHealth::Change::FailingOnAndOff ? kOnAndOffNote : ""));
}

void StoredSettings::writeRecovered() {
    // The order matters: health_ hears of a success only when nothing is pending, so the message
    // cannot claim that every value is on disk too early.
    if (!pending_.empty() || !health_.worked()) return;
    if (log_ != nullptr) log_->warning("SETTINGS: saving works again; every value is on disk");
}

// The text has a fixed width of 16 characters, so names that differ only in the stamp sort by
// time. Two calls within the same second return the same text.
std::string keptAsideStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

} // namespace sb
