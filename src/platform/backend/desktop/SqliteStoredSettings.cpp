#include "platform/storage/StoredSettings.h"

#include "platform/log/Log.h"

#include <sqlite3.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace sb {

namespace fs = std::filesystem;

namespace {

// Marks the file as ours, so a foreign database that happens to sit under our name is set aside
// rather than read or written.
constexpr int kApplicationId = 0x53624773;
constexpr int kSchemaVersion = 1;

enum Kind : int { KindInt = 0, KindFloat = 1, KindString = 2 };

// One b-tree without a rowid: a write touches a single leaf page, so a commit appends one page to
// the WAL instead of two (table and key index).
constexpr const char* kCreateSchema = "CREATE TABLE IF NOT EXISTS settings ("
                                      " key TEXT PRIMARY KEY NOT NULL,"
                                      " kind INTEGER NOT NULL CHECK (kind IN (0, 1, 2)),"
                                      " value"
                                      ") WITHOUT ROWID";

int kindOf(const StoredSettings::Value& v) {
    return static_cast<int>(v.index()); // variant order is int, float, string: the stored codes
}

bool isCorruption(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A new or renamed file is only durable once its folder entry is.
void syncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

fs::path withSuffix(const fs::path& file, std::string_view suffix) {
    fs::path p = file;
    p += std::string(suffix);
    return p;
}

constexpr std::string_view kCompanions[] = {"-wal", "-shm", "-journal"};

std::string columnString(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    if (text == nullptr) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

// A new store is built under a name of its own beside the settings file and then renamed into
// place, so that a kill at any moment leaves either what was there before (nothing, or an empty
// file) or the whole new store, never a store cut short. Built without syncs, it costs one: its
// bytes reach the disk before the rename. The folder entry needs no sync of its own: the first
// commit creates the WAL, and SQLite syncs the folder along with a new WAL's first sync, before
// that commit returns; until then the store holds nothing a power cut could lose.
constexpr std::string_view kNewStorePrefix = ".new-";

// What a creation that was killed left behind: its file and the journals SQLite kept beside it.
void removeUnfinishedStores(const fs::path& file) {
    const std::string prefix = file.filename().string() + std::string(kNewStorePrefix);
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(prefix)) {
            std::error_code gone;
            fs::remove(it->path(), gone);
        }
    }
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Builds an empty store (page size, WAL mode, schema, marks) at a name of its own beside `file`
// and renames it over `file`. What SQLite would keep beside an empty or missing store is removed
// first: a WAL left there would otherwise be replayed into the new store.
bool createEmptyStore(const fs::path& file, std::string& reason) {
    removeUnfinishedStores(file);
    std::string name = file.string() + std::string(kNewStorePrefix) + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = "cannot create " + name + ": " + std::strerror(errno);
        return false;
    }
    const fs::path building = name;
    auto fail = [&](const std::string& why) {
        ::close(fd);
        removeUnfinishedStores(file);
        reason = why;
        return false;
    };
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(building.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        Db db(raw);
        if (rc != SQLITE_OK) return fail(raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        // Small pages: a commit appends a 1 KiB frame rather than 4 KiB, which mostly fits one
        // file-system block (settings rows are small; a long string simply takes a second frame).
        // Exclusive locking: the WAL of the building needs no shared-memory file beside it.
        const std::string create = std::string("PRAGMA page_size=1024; PRAGMA synchronous=OFF;"
                                               " PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL;"
                                               " BEGIN IMMEDIATE; ") +
                                   kCreateSchema +
                                   "; PRAGMA application_id=" + std::to_string(kApplicationId) +
                                   "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT";
        if (sqlite3_exec(db.get(), create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db.get()));
        // Closing folds the WAL into the file and removes it.
        if (sqlite3_close(db.release()) != SQLITE_OK) return fail("cannot close the new store");
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(withSuffix(building, "-wal"), ec)))
        return fail("the new store's WAL was not folded into it");
    if (::fdatasync(fd) != 0) return fail("cannot sync the new store: " + std::string(std::strerror(errno)));
    ::close(fd);
    for (std::string_view suffix : kCompanions)
        fs::remove(withSuffix(file, suffix), ec);
    if (::rename(building.c_str(), file.c_str()) != 0) {
        const int error = errno;
        removeUnfinishedStores(file);
        reason = "cannot move the new store into place: " + std::string(std::strerror(error));
        return false;
    }
    return true;
}

} // namespace

// The settings file, open, with the statements every write uses.
struct StoredSettings::Store {
    Db db;
    Stmt upsert;
    Stmt erase;
    Stmt eraseAll;
};

void StoredSettings::StoreDeleter::operator()(Store* store) const {
    delete store;
}

StoredSettings::OpenResult StoredSettings::openFile(std::string& reason, bool readOnly) {
    if (!readOnly) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(file_, ec)) && !createEmptyStore(file_, reason))
            return OpenResult::Failed;
    }
    // SQLite takes an empty main file for a new database and deletes the WAL beside it, even on a
    // read-only open. A WAL database always keeps its first page in the main file, so an empty one
    // next to a WAL is damage: it is reported before SQLite can throw the WAL away.
    {
        std::error_code ec;
        const auto mainBytes = fs::file_size(file_, ec);
        const auto walBytes = ec ? 0 : fs::file_size(withSuffix(file_, "-wal"), ec);
        if (!ec && mainBytes == 0 && walBytes > 0) {
            reason = "empty file beside a WAL of " + std::to_string(walBytes) + " bytes";
            return OpenResult::Corrupt;
        }
    }
    sqlite3* raw = nullptr;
    const int openRc = sqlite3_open_v2(
        file_.c_str(), &raw, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
        nullptr);
    Db db(raw);
    if (openRc != SQLITE_OK) {
        reason = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(openRc);
        return isCorruption(openRc) ? OpenResult::Corrupt : OpenResult::Failed;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // Until the file has passed the checks, closing must not fold a leftover WAL into it: a file
    // that turns out bad is kept aside exactly as it was found.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), 2000);

    auto fail = [&](int rc, bool schemaFault = false) {
        reason = sqlite3_errmsg(db.get());
        // A process killed while it wrote left a journal to roll back (or a WAL index to rebuild),
        // which a read-only connection may not do. The inspection reads a private copy instead,
        // where SQLite mends it; the folder itself stays as it was.
        if (readOnly && (rc & 0xff) == SQLITE_READONLY) {
            db.reset();
            return readPrivateCopy(reason);
        }
        return schemaFault || isCorruption(rc) ? OpenResult::Corrupt : OpenResult::Failed;
    };
    auto prepare = [&](const char* sql, Stmt& out) {
        sqlite3_stmt* s = nullptr;
        const int rc = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        out.reset(s);
        return rc;
    };
    // Runs a statement that yields one integer.
    auto queryInt = [&](const char* sql, sqlite3_int64& out) {
        Stmt s;
        int rc = prepare(sql, s);
        if (rc != SQLITE_OK) return rc;
        rc = sqlite3_step(s.get());
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
        out = sqlite3_column_int64(s.get(), 0);
        return SQLITE_OK;
    };

    // Structure first: a truncated or overwritten file shows here, before any value is trusted.
    {
        Stmt check;
        int rc = prepare("PRAGMA integrity_check", check);
        if (rc != SQLITE_OK) return fail(rc);
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return fail(rc);
        const std::string verdict = columnString(check.get(), 0);
        if (verdict != "ok") {
            reason = "integrity check: " + verdict;
            return OpenResult::Corrupt;
        }
    }

    sqlite3_int64 objects = 0, appId = 0, version = 0;
    if (int rc = queryInt("SELECT count(*) FROM sqlite_schema", objects); rc != SQLITE_OK) return fail(rc);
    if (int rc = queryInt("PRAGMA application_id", appId); rc != SQLITE_OK) return fail(rc);
    if (int rc = queryInt("PRAGMA user_version", version); rc != SQLITE_OK) return fail(rc);
    const bool fresh = objects == 0 && appId == 0 && version == 0;
    if (!fresh && (appId != kApplicationId || version != kSchemaVersion)) {
        reason = "not a settings store (application id " + std::to_string(appId) + ", version " +
                 std::to_string(version) + ")";
        return OpenResult::Corrupt;
    }

    std::map<std::string, Value, std::less<>> loaded;
    if (!fresh) {
        Stmt select;
        int rc = prepare("SELECT key, kind, value FROM settings", select);
        if (rc != SQLITE_OK) return fail(rc, (rc & 0xff) == SQLITE_ERROR);
        while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            sqlite3_stmt* s = select.get();
            const int valueType = sqlite3_column_type(s, 2);
            const sqlite3_int64 kind = sqlite3_column_int64(s, 1);
            bool good =
                sqlite3_column_type(s, 0) == SQLITE_TEXT && sqlite3_column_type(s, 1) == SQLITE_INTEGER;
            std::string key = columnString(s, 0);
            Value value;
            if (good && kind == KindInt && valueType == SQLITE_INTEGER) {
                const sqlite3_int64 v = sqlite3_column_int64(s, 2);
                good = v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
                value = static_cast<int>(v);
            } else if (good && kind == KindFloat && valueType == SQLITE_FLOAT) {
                value = static_cast<float>(sqlite3_column_double(s, 2));
            } else if (good && kind == KindFloat && valueType == SQLITE_NULL) {
                value = std::numeric_limits<float>::quiet_NaN(); // SQLite stores NaN as NULL
            } else if (good && kind == KindString && valueType == SQLITE_TEXT) {
                value = columnString(s, 2);
            } else {
                good = false;
            }
            if (!good) {
                reason = "malformed entry \"" + key + "\"";
                return OpenResult::Corrupt;
            }
            loaded.emplace(std::move(key), std::move(value));
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }
    if (readOnly) {
        values_ = std::move(loaded);
        return OpenResult::Ok;
    }

    // An empty file (or an empty database) where the store belongs, which a run killed before the
    // store existed may have left: replaced by a new store.
    if (fresh) {
        db.reset();
        if (!createEmptyStore(file_, reason)) return OpenResult::Failed;
        return openFile(reason, false);
    }

    // From here on the file is ours and sound; make it durable and writable.
    //
    // Every commit costs one fdatasync of the WAL, so what is left to tune is what that sync has
    // to carry: small pages (set when the store was made) and a short WAL, kept between runs: once
    // it has reached its size, commits overwrite it in place and the sync has no file-size change
    // to record, which otherwise nearly doubles its cost. None of this relaxes synchronous=FULL.
    int persistWal = 1;
    sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persistWal);
    {
        Stmt mode;
        int rc = prepare("PRAGMA journal_mode=WAL", mode);
        if (rc != SQLITE_OK || (rc = sqlite3_step(mode.get())) != SQLITE_ROW) return fail(rc);
        // Without WAL (a file system lacking shared memory) the rollback journal with a full sync
        // is just as safe, only slower.
        if (columnString(mode.get(), 0) != "wal") {
            log_->warning("SETTINGS: WAL journal unavailable for " + file_.string() +
                          "; using the rollback journal");
        }
    }
    if (int rc = sqlite3_exec(db.get(), "PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=64", nullptr,
                              nullptr, nullptr);
        rc != SQLITE_OK) {
        return fail(rc);
    }

    Stmt upsert, erase, eraseAll;
    if (int rc = prepare("INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3)"
                         " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                         upsert);
        rc != SQLITE_OK) {
        return fail(rc);
    }
    if (int rc = prepare("DELETE FROM settings WHERE key = ?1", erase); rc != SQLITE_OK) return fail(rc);
    if (int rc = prepare("DELETE FROM settings", eraseAll); rc != SQLITE_OK) return fail(rc);

    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    store_.reset(new Store{std::move(db), std::move(upsert), std::move(erase), std::move(eraseAll)});
    values_ = std::move(loaded);
    pending_.clear();
    return OpenResult::Ok;
}

StoredSettings::OpenResult StoredSettings::readPrivateCopy(std::string& reason) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "sandbag-settings-XXXXXX").string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr) {
        reason += "; no private copy to read: cannot make a temporary folder";
        return OpenResult::Failed;
    }
    const fs::path copyDir = pattern;
    const fs::path original = file_;
    file_ = copyDir / original.filename();
    // The shared-memory index is not copied: SQLite rebuilds it from the WAL.
    bool copied = fs::copy_file(original, file_, ec);
    for (std::string_view suffix : {std::string_view("-wal"), std::string_view("-journal")}) {
        const fs::path from = withSuffix(original, suffix);
        std::error_code missing;
        if (copied && fs::exists(fs::symlink_status(from, missing)))
            copied = fs::copy_file(from, withSuffix(file_, suffix), ec);
    }
    OpenResult result = OpenResult::Failed;
    if (!copied) {
        reason += "; no private copy to read: " + ec.message();
    } else {
        std::string copyReason;
        result = openFile(copyReason, false);
        if (result != OpenResult::Ok) reason = copyReason;
    }
    store_.reset();
    file_ = original;
    fs::remove_all(copyDir, ec);
    return result;
}

bool StoredSettings::setAside(std::string& keptAs) {
    const std::string base = file_.filename().string() + ".corrupt-" + keptAsideStamp();
    fs::path target;
    for (int n = 1;; ++n) {
        target = file_.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        std::error_code ec;
        bool taken = fs::exists(fs::symlink_status(target, ec));
        for (std::string_view suffix : kCompanions) {
            taken = taken || fs::exists(fs::symlink_status(withSuffix(target, suffix), ec));
        }
        if (!taken) break;
        if (n == 1000) {
            keptAs = "no free name";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(file_, target, ec);
    if (ec) {
        keptAs = ec.message();
        return false;
    }
    // The WAL belongs to the bad file: left behind, it would be replayed into the fresh one.
    for (std::string_view suffix : kCompanions) {
        const fs::path companion = withSuffix(file_, suffix);
        if (!fs::exists(fs::symlink_status(companion, ec))) continue;
        fs::rename(companion, withSuffix(target, suffix), ec);
        if (ec) {
            keptAs = companion.filename().string() + ": " + ec.message();
            return false;
        }
    }
    syncDirectory(file_.parent_path());
    keptAs = target.filename().string();
    return true;
}

bool StoredSettings::writeKey(const std::string& key, std::string& reason) {
    const auto it = values_.find(key);
    sqlite3_stmt* s = it != values_.end() ? store_->upsert.get() : store_->erase.get();
    // The bound texts are only read by the step below; the reset releases them.
    sqlite3_bind_text64(s, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (it != values_.end()) {
        const Value& v = it->second;
        sqlite3_bind_int(s, 2, kindOf(v));
        if (const int* i = std::get_if<int>(&v)) {
            sqlite3_bind_int(s, 3, *i);
        } else if (const float* f = std::get_if<float>(&v)) {
            sqlite3_bind_double(s, 3, static_cast<double>(*f));
        } else {
            const std::string& text = std::get<std::string>(v);
            sqlite3_bind_text64(s, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
    }
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) reason = sqlite3_errmsg(store_->db.get());
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
}

bool StoredSettings::eraseAllStored(std::string& reason) {
    sqlite3_stmt* s = store_->eraseAll.get();
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) reason = sqlite3_errmsg(store_->db.get());
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
}

// One SQLite transaction: a crash keeps either every key's new value or none.
bool StoredSettings::writeKeysTogether(const std::set<std::string, std::less<>>& keys, std::string& reason) {
    sqlite3* db = store_->db.get();
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) reason = sqlite3_errmsg(db);
    for (auto it = keys.begin(); ok && it != keys.end(); ++it)
        ok = writeKey(*it, reason);
    if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        reason = sqlite3_errmsg(db);
        ok = false;
    }
    if (!ok && sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

} // namespace sb
