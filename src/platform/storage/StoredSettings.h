#pragma once

#include "platform/util/WriteHealth.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sb {

class Log;

// The player's persistent key-value store: int, float and string values under string keys.
//
// Every change is committed to `settings.db` in the data folder before the set call returns
// (SQLite, WAL journal, synchronous=FULL), so a value whose setter returned survives a kill of
// the process or a power cut. Reads are served from an in-memory copy and never touch the disk.
//
// A default-constructed store that was never opened lives only in memory; subsystem tests use it
// that way. Failures never throw: they are written to the log as "SETTINGS: ..." errors and the
// store goes on with its in-memory values for the rest of the run.
class StoredSettings {
public:
    using Value = std::variant<int, float, std::string>;
    struct Entry {
        std::string key;
        Value value;
        bool operator==(const Entry&) const = default;
    };

    static constexpr const char* kFileName = "settings.db";

    StoredSettings();
    ~StoredSettings();
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;
    StoredSettings(StoredSettings&&) noexcept;
    StoredSettings& operator=(StoredSettings&&) noexcept;

    // Opens (creating if needed) the folder and its settings file and loads every value; values
    // held before the call are dropped. A corrupt or foreign file is renamed aside and an empty
    // store is started in a fresh file. Returns false when the store could not be made persistent;
    // it then works in memory only. `log` must outlive the store.
    bool open(const std::filesystem::path& dataDir, Log& log);
    // Loads the values of the folder's settings file without changing anything in the folder: no
    // folder or file is created and a damaged file stays where it is. Returns false, with one
    // "SETTINGS: ..." line in the log, when the file exists but cannot be read. A missing file
    // reads as an empty store. The store is then memory-only (nothing is written back).
    bool inspect(const std::filesystem::path& dataDir, Log& log);
    // Closes the file (values stay readable in memory, later changes are no longer persisted).
    void close();
    bool isPersistent() const { return store_ != nullptr; }
    // The settings file in use, empty in memory-only mode.
    const std::filesystem::path& filePath() const { return file_; }

    // A key stored with another type reads as the default.
    int getInt(std::string_view key, int def = 0) const;
    float getFloat(std::string_view key, float def = 0.f) const;
    std::string getString(std::string_view key, std::string_view def = "") const;

    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);

    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();

    // Every stored setting, ordered by key.
    std::vector<Entry> all() const;

    // Changes that belong together (coins and the item they paid for): while a batch is open,
    // sets and deletes change the values at once but reach the file only when the outermost
    // batch closes, all together (one SQLite transaction on the desktop), so a crash keeps
    // either all of them or none.
    // Batches nest; a failed commit keeps the values for the run and reports one line.
    class Batch {
    public:
        explicit Batch(StoredSettings& settings);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        StoredSettings& settings_;
    };

private:
    // The persistent copy, which each backend keeps its own way (an SQLite file on the desktop,
    // browser storage in the page); null in memory-only mode.
    struct Store;
    struct StoreDeleter {
        void operator()(Store* store) const;
    };

    enum class OpenResult { Ok, Corrupt, Failed };

    // The backend's part: load `file_` into values_ and (unless read-only) open store_; move a
    // damaged copy aside; write one key's current value (or its absence); write several keys so
    // that either all or none are kept; erase every key.
    OpenResult openFile(std::string& reason, bool readOnly = false);
    // A read-only open that would have to mend the file first reads a copy of it instead.
    OpenResult readPrivateCopy(std::string& reason);
    bool setAside(std::string& keptAs);
    void set(std::string_view key, Value value);
    bool writeKey(const std::string& key, std::string& reason);
    bool writeKeysTogether(const std::set<std::string, std::less<>>& keys, std::string& reason);
    bool eraseAllStored(std::string& reason);
    void retryPending();
    void commitBatch();
    void writeFailed(const std::string& what);
    void writeRecovered();
    void error(std::string_view message) const;

    std::map<std::string, Value, std::less<>> values_;
    // Keys whose last write did not reach the disk; the file may hold an older value (or a key
    // that was deleted since). They are written again after the next successful write.
    std::set<std::string, std::less<>> pending_;
    // Keys changed inside the open batch, written when it closes.
    std::set<std::string, std::less<>> batched_;
    int batchDepth_ = 0;
    WriteHealth health_; // whether writes fail, for the log

    std::filesystem::path file_;
    Log* log_ = nullptr;
    std::unique_ptr<Store, StoreDeleter> store_;
};

// The UTC time in the name a damaged store is kept aside under ("...corrupt-20261225T142200Z"),
// the same on every backend.
std::string keptAsideStamp();

} // namespace sb
