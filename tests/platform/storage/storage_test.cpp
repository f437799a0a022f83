#include "platform/log/Log.h"
#include "platform/storage/StoredSettings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sb {
namespace {

namespace fs = std::filesystem;
using Entry = StoredSettings::Entry;

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(fs::file_size(p)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void writeBytes(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs `body` in a child process and returns its wait status; the child's own checks report
// through the exit code.
template <typename Body>
int inChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A run of `body` in a child whose system calls are traced: it is killed as its `killAt`-th call
// begins (0: never), which leaves the files as a kill between two calls would.
struct TracedRun {
    bool traced = false;   // the platform lets a test trace its child
    bool finished = false; // the body returned before the kill
    int calls = 0;         // calls begun (the killed one not counted)
    int syncs = 0;         // of them, fsync and fdatasync
};
template <typename Body>
TracedRun runTraced(Body body, int killAt) {
    TracedRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(99);
        raise(SIGSTOP);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) return run;
    run.traced = true;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
        signal = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            return run;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status); // the child's own signal goes on to it
            continue;
        }
        __ptrace_syscall_info info{};
        ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        if (run.calls + 1 == killAt) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return run;
        }
        ++run.calls;
        if (info.entry.nr == SYS_fsync || info.entry.nr == SYS_fdatasync) ++run.syncs;
    }
}

class StoredSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir_ = fs::temp_directory_path() / ("sb-storage-" + std::to_string(getpid())) / name;
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_.parent_path()); }

    fs::path db() const { return dir_ / StoredSettings::kFileName; }

    std::vector<fs::path> setAside() const {
        std::vector<fs::path> out;
        if (!fs::exists(dir_)) return out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (e.path().filename().string().starts_with("settings.db.corrupt-")) out.push_back(e.path());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<Entry> reopenAll() {
        StoredSettings again;
        EXPECT_TRUE(again.open(dir_, log_));
        return again.all();
    }

    fs::path dir_;
    Log log_;
};

TEST_F(StoredSettingsTest, TypedValuesDefaultsAndMismatches) {
    StoredSettings memory; // never opened: a purely in-memory store
    StoredSettings onDisk;
    ASSERT_TRUE(onDisk.open(dir_ / "nested" / "folder", log_));
    EXPECT_FALSE(memory.isPersistent());
    EXPECT_TRUE(onDisk.isPersistent());

    for (StoredSettings* s : {&memory, &onDisk}) {
        SCOPED_TRACE(s->isPersistent() ? "on disk" : "in memory");
        EXPECT_EQ(s->getInt("Level", 1), 1);
        EXPECT_EQ(s->getFloat("abr_test", -1.f), -1.f);
        EXPECT_EQ(s->getString("KnifeImage", "0"), "0");
        EXPECT_FALSE(s->hasKey("Level"));

        s->setInt("i", 42);
        s->setFloat("f", 0.25f);
        s->setString("s", "text");
        // A key read with another type than it was stored with gives the caller's default.
        EXPECT_EQ(s->getInt("i", 7), 42);
        EXPECT_EQ(s->getFloat("i", 7.f), 7.f);
        EXPECT_EQ(s->getString("i", "d"), "d");
        EXPECT_EQ(s->getFloat("f", 7.f), 0.25f);
        EXPECT_EQ(s->getInt("f", 7), 7);
        EXPECT_EQ(s->getString("f", "d"), "d");
        EXPECT_EQ(s->getString("s", "d"), "text");
        EXPECT_EQ(s->getInt("s", 7), 7);
        EXPECT_EQ(s->getFloat("s", 7.f), 7.f);

        s->setString("i", "now a string"); // a set replaces the type as well
        EXPECT_EQ(s->getInt("i", 7), 7);
        s->deleteKey("f");
        s->deleteKey("never there");
        EXPECT_FALSE(s->hasKey("f"));
        EXPECT_EQ(s->all(),
                  (std::vector<Entry>{{"i", std::string("now a string")}, {"s", std::string("text")}}));
        s->deleteAll();
        EXPECT_TRUE(s->all().empty());
        s->setInt("after", 1);
        EXPECT_EQ(s->getInt("after"), 1);
    }
    EXPECT_EQ(log_.count("SETTINGS:"), 0u);
}

TEST_F(StoredSettingsTest, ValuesSurviveReopeningExactly) {
    const std::string nulInside("a\0b", 3);
    const std::string injection = "x'); DROP TABLE settings; --";
    const std::string large(200 * 1024, 'z');
    std::vector<Entry> expected = {
        {"", 5},
        {"CurrentGold", 1},
        {"deleted later", 3},
        {"denormal", std::numeric_limits<float>::denorm_min()},
        {"inf", -std::numeric_limits<float>::infinity()},
        {"large", large},
        {"max", INT_MAX},
        {"min", INT_MIN},
        {"negative zero", -0.f},
        {"nul", nulInside},
        {"tenth", 0.1f},
        {"utf8", std::string("\xc3\xa7\xc4\xb1\xc4\x9f")},
        {injection, injection},
    };
    {
        StoredSettings s;
        ASSERT_TRUE(s.open(dir_, log_));
        s.setString("CurrentGold", "wrong type first");
        for (const auto& e : expected) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, int>) s.setInt(e.key, v);
                    if constexpr (std::is_same_v<T, float>) s.setFloat(e.key, v);
                    if constexpr (std::is_same_v<T, std::string>) s.setString(e.key, v);
                },
                e.value);
        }
        s.setFloat("nan", std::numeric_limits<float>::quiet_NaN());
        s.deleteKey("deleted later");
        s.setInt("CurrentGold", 100); // the last write wins
    }
    std::erase_if(expected, [](const Entry& e) { return e.key == "deleted later"; });
    expected[1].value = 100;
    std::sort(expected.begin(), expected.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    StoredSettings s;
    ASSERT_TRUE(s.open(dir_, log_));
    EXPECT_TRUE(std::isnan(s.getFloat("nan")));
    s.deleteKey("nan");
    EXPECT_EQ(s.all(), expected);
    EXPECT_TRUE(std::signbit(s.getFloat("negative zero", 1.f)));

    // Durability rests on the WAL journal recorded in the file itself.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(raw);

    s.deleteAll();
    s.close();
    EXPECT_TRUE(reopenAll().empty());
    EXPECT_EQ(log_.count("SETTINGS:"), 0u);
}

TEST_F(StoredSettingsTest, DataFolderNameIsTakenLiterally) {
    // SQLite would read a relative "file:" name with a query as a URI with options.
    const fs::path cwd = fs::current_path();
    fs::create_directories(dir_);
    fs::current_path(dir_);
    const fs::path name = "file:store?mode=memory";
    {
        StoredSettings s;
        EXPECT_TRUE(s.open(name, log_));
        s.setInt("Level", 3);
    }
    StoredSettings s;
    EXPECT_TRUE(s.open(name, log_));
    fs::current_path(cwd);
    EXPECT_EQ(s.getInt("Level"), 3);
    EXPECT_TRUE(fs::exists(dir_ / name / StoredSettings::kFileName));
    EXPECT_EQ(log_.count("SETTINGS:"), 0u);
}

TEST_F(StoredSettingsTest, ValueWhoseSetReturnedSurvivesAKill) {
    for (const bool sigkill : {false, true}) {
        SCOPED_TRACE(sigkill ? "SIGKILL" : "_exit");
        fs::remove_all(dir_);
        const int status = inChild([&] {
            Log log;
            StoredSettings s;
            if (!s.open(dir_, log)) return 10;
            for (int i = 1; i <= 50; ++i)
                s.setInt("CurrentGold", i * 100);
            s.setString("ZenkStorePlayerData", "4:0:1|2:1:1|");
            if (sigkill) kill(getpid(), SIGKILL);
            _exit(0); // no destructor, no checkpoint: the values are only in the WAL
        });
        if (sigkill) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        {
            // Without its WAL the file does not hold the values yet: the kill left them only there.
            const fs::path alone = dir_ / "without-wal";
            fs::create_directories(alone);
            fs::copy_file(db(), alone / StoredSettings::kFileName);
            StoredSettings s;
            ASSERT_TRUE(s.open(alone, log_));
            ASSERT_NE(s.getInt("CurrentGold"), 5000);
        }

        StoredSettings s;
        ASSERT_TRUE(s.open(dir_, log_));
        EXPECT_EQ(s.getInt("CurrentGold"), 5000);
        EXPECT_EQ(s.getString("ZenkStorePlayerData"), "4:0:1|2:1:1|");
    }
    EXPECT_EQ(log_.count("SETTINGS:"), 0u);
}

// A new store costs one sync. Killed as any of its system calls begins, its creation leaves either
// no store or the whole new one; either way the next start opens an empty store without a word.
TEST_F(StoredSettingsTest, CreationSyncsOnceAndAKillAtAnyCallLeavesNoStoreOrTheWholeNewOne) {
    const auto create = [&] {
        Log log;
        StoredSettings s;
        return s.open(dir_, log) && log.count("SETTINGS:") == 0 ? 0 : 10;
    };
    auto fresh = [&] {
        fs::remove_all(dir_);
        fs::create_directories(dir_); // the folder exists: what is traced is the store's creation
    };
    fresh();
    const TracedRun whole = runTraced(create, 0);
    if (!whole.traced) GTEST_SKIP() << "this platform does not let a test trace its child";
    ASSERT_TRUE(whole.finished);
    EXPECT_EQ(whole.syncs, 1);

    for (int n = 1; n <= whole.calls; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n) + " of " + std::to_string(whole.calls));
        fresh();
        if (runTraced(create, n).finished) continue;
        if (fs::exists(db())) {
            Log look;
            StoredSettings s;
            EXPECT_GT(fs::file_size(db()), 0u);
            EXPECT_TRUE(s.inspect(dir_, look));
            EXPECT_EQ(look.count("SETTINGS:"), 0u);
        }
        log_.clearRecent();
        {
            StoredSettings s;
            ASSERT_TRUE(s.open(dir_, log_));
            EXPECT_TRUE(s.all().empty());
            s.setInt("Level", n);
        }
        EXPECT_EQ(reopenAll(), (std::vector<Entry>{{"Level", n}}));
        EXPECT_EQ(log_.count("SETTINGS:"), 0u);
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_FALSE(e.path().filename().string().starts_with("settings.db.new-")) << e.path();
    }
}

// A store with enough entries to span several pages, closed cleanly so the file holds them all.
void writeManyEntries(const fs::path& dir) {
    Log log;
    StoredSettings s;
    ASSERT_TRUE(s.open(dir, log));
    for (int i = 0; i < 300; ++i)
        s.setString("key" + std::to_string(i), std::string(100, 'v'));
}

TEST_F(StoredSettingsTest, DamagedStoreIsKeptAsideAndReplacedByAnEmptyOne) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& db)> damage;
        std::vector<std::string> companions; // files expected to move along with the store
    };
    const Case cases[] = {
        {"garbage bytes with a WAL",
         [](const fs::path&, const fs::path& db) {
             std::string junk(8192, '\0');
             for (std::size_t i = 0; i < junk.size(); ++i)
                 junk[i] = static_cast<char>((i * 7919u) >> 3);
             writeBytes(db, junk);
             writeBytes(fs::path(db) += "-wal", "not a wal either");
         },
         {"-wal"}},
        {"truncated to half",
         [](const fs::path& dir, const fs::path& db) {
             writeManyEntries(dir);
             fs::resize_file(db, fs::file_size(db) / 2);
         },
         {}},
        {"truncated inside the header",
         [](const fs::path& dir, const fs::path& db) {
             writeManyEntries(dir);
             fs::resize_file(db, 60);
         },
         {}},
        {"emptied beside its WAL",
         [](const fs::path& dir, const fs::path& db) {
             writeManyEntries(dir);
             ASSERT_GT(fs::file_size(fs::path(db) += "-wal"), 0u);
             fs::resize_file(db, 0);
         },
         {"-wal"}},
        {"a foreign database",
         [](const fs::path&, const fs::path& db) {
             sqlite3* raw = nullptr;
             sqlite3_open(db.c_str(), &raw);
             sqlite3_exec(raw, "CREATE TABLE settings (name TEXT, data BLOB)", nullptr, nullptr, nullptr);
             sqlite3_close(raw);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.damage(dir_, db());
        const std::string original = readBytes(db());
        log_.clearRecent();

        StoredSettings s;
        EXPECT_TRUE(s.open(dir_, log_));
        EXPECT_TRUE(s.all().empty());
        EXPECT_EQ(s.getInt("Level", 1), 1);
        ASSERT_EQ(log_.recent().size(), 1u);
        EXPECT_EQ(log_.recent()[0].kind, LogKind::Error);
        EXPECT_TRUE(log_.contains("SETTINGS: ")) << log_.recent()[0].message;
        EXPECT_TRUE(log_.contains("unreadable")) << log_.recent()[0].message;

        // The store first, then its companions (SQLite may add a -shm of its own).
        const auto kept = setAside();
        ASSERT_GE(kept.size(), 1u + c.companions.size()) << ::testing::PrintToString(kept);
        EXPECT_TRUE(readBytes(kept[0]) == original) << "the bad file must be kept byte for byte";
        for (const std::string& suffix : c.companions) {
            EXPECT_TRUE(std::find(kept.begin(), kept.end(), fs::path(kept[0]) += suffix) != kept.end())
                << suffix;
        }
        EXPECT_NE(log_.recent()[0].message.find(kept[0].filename().string()), std::string::npos);

        s.setInt("Level", 4);
        s.close();
        log_.clearRecent();
        EXPECT_EQ(reopenAll(), (std::vector<Entry>{{"Level", 4}}));
        EXPECT_EQ(log_.count("SETTINGS:"), 0u);
        EXPECT_EQ(setAside().size(), kept.size());
    }
}

TEST_F(StoredSettingsTest, UnusableFolderRunsInMemoryAndTouchesNothing) {
    const struct {
        const char* name;
        fs::path dataDir;
        std::function<void()> prepare;
        std::function<bool()> untouched;
    } cases[] = {
        {"data folder is a file", dir_ / "file", [&] { writeBytes(dir_ / "file", "keep me"); },
         [&] { return readBytes(dir_ / "file") == "keep me"; }},
        {"store is a folder", dir_, [&] { fs::create_directories(db() / "keep me"); },
         [&] { return fs::is_directory(db() / "keep me"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.prepare();
        log_.clearRecent();

        StoredSettings s;
        EXPECT_FALSE(s.open(c.dataDir, log_));
        EXPECT_FALSE(s.isPersistent());
        EXPECT_EQ(log_.count("SETTINGS: "), 1u);
        s.setInt("Level", 2);
        EXPECT_EQ(s.getInt("Level"), 2);
        EXPECT_TRUE(setAside().empty()) << "only a damaged store is moved aside";
        EXPECT_TRUE(c.untouched());
    }
}

TEST_F(StoredSettingsTest, FailedWritesKeepTheValueAndAreSavedOnceTheDiskRecovers) {
    const std::string big(64 * 1024, 'b');
    const int status = inChild([&] {
        Log log;
        StoredSettings s;
        if (!s.open(dir_, log)) return 10;
        s.setInt("CurrentGold", 1);
        s.setInt("gone", 1);

        // A zero file-size limit makes every file write fail, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit none = saved;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        s.setString("ZenkStorePlayerData", big);
        s.setInt("CurrentGold", 2);
        s.deleteKey("gone");
        // Every write failed; the condition is reported once, not per write.
        if (log.count("SETTINGS: could not") != 1) return 11;
        if (s.getString("ZenkStorePlayerData") != big || s.getInt("CurrentGold") != 2 || s.hasKey("gone")) {
            return 12;
        }
        setrlimit(RLIMIT_FSIZE, &saved);

        s.setInt("CurrentGold", 2); // unchanged in memory, yet not on disk: must still be written
        // ... and once more when it clears.
        if (log.count("SETTINGS: saving works again") != 1 || log.count("SETTINGS:") != 2) return 13;
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(reopenAll(), (std::vector<Entry>{{"CurrentGold", 2}, {"ZenkStorePlayerData", big}}));
}

// A disk that takes some writes and refuses others (nearly full) flips between failing and
// working at every write: the log gets a few lines for it, not two per write.
TEST_F(StoredSettingsTest, WritesThatFailOnAndOffAreReportedAFewTimesNotPerWrite) {
    const int status = inChild([&] {
        Log log;
        StoredSettings s;
        if (!s.open(dir_, log)) return 10;
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit none = saved;
        none.rlim_cur = 0;
        for (int i = 0; i < 200; ++i) {
            setrlimit(RLIMIT_FSIZE, &none);
            s.setInt("CurrentGold", 2 * i);
            setrlimit(RLIMIT_FSIZE, &saved);
            s.setInt("CurrentGold", 2 * i + 1);
        }
        // The first failure and the first recovery are said; then that it fails on and off; the
        // recovery of that is said once writes have worked a while, or when the store closes.
        if (log.count("SETTINGS: could not save") != 2 || log.count("fails on and off") != 1) return 11;
        if (log.count("SETTINGS: saving works again") != 1) return 12;
        s.close();
        if (log.count("SETTINGS: saving works again") != 2 || log.count("SETTINGS:") != 4) return 13;
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reopenAll(), (std::vector<Entry>{{"CurrentGold", 399}}));
}

} // namespace
} // namespace sb
