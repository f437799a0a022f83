#include "TestSupport.h"

#include "analytics/EventJournal.h"
#include "analytics/EventLogStore.h"
#include "platform/serial/AtomicFile.h"
#include "platform/serial/BinarySerializer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sb {
namespace {

namespace fs = std::filesystem;

std::string event(int n, std::size_t pad = 0) {
    return R"({"type":"e","n":)" + std::to_string(n) + R"(,"pad":")" + std::string(pad, 'x') + "\"}";
}

// A store on a data folder, with the lines it reported.
struct Store {
    explicit Store(const fs::path& dir) {
        store.setDiagnostics({[this](const std::string& m) { errors.push_back(m); },
                              [this](const std::string& m) { infos.push_back(m); },
                              [this](const std::string& m) { warnings.push_back(m); }});
        store.load(dir);
    }
    EventLogStore store;
    std::vector<std::string> errors;
    std::vector<std::string> infos;
    std::vector<std::string> warnings;
};

std::vector<std::string> events(std::initializer_list<int> ns) {
    std::vector<std::string> out;
    for (int n : ns)
        out.push_back(event(n));
    return out;
}

int setAsideCount(const fs::path& dir, const std::string& name) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().starts_with(name + ".corrupt-")) ++n;
    }
    return n;
}

TEST(EventLogStore, EveryChangeIsOnDiskAfterTheFrameWithoutRewritingTheFile) {
    test::TempDir dir;
    Store s(dir.path());
    EXPECT_TRUE(s.errors.empty());
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a first start wrote files before anything was recorded";
    for (int i = 0; i < 6; ++i)
        s.store.record(event(i));
    s.store.endFrame();
    EXPECT_EQ(readEventLogFiles(dir / "tw_an_el5").events, events({0, 1, 2, 3, 4, 5}));

    // Upload bookkeeping: a batch fails and goes behind, the next one is accepted. The file is
    // never rewritten; the journal grows by a few bytes per step.
    EXPECT_EQ(s.store.takeBatch(2, 1 << 20), events({0, 1}));
    s.store.record(event(6));
    s.store.endFrame();
    EXPECT_EQ(readEventLogFiles(dir / "tw_an_el5").events, events({0, 1, 2, 3, 4, 5, 6}));
    s.store.batchFailed();
    const auto before = fs::file_size(dir / "tw_an_el5.journal");
    s.store.endFrame();
    EXPECT_EQ(fs::file_size(dir / "tw_an_el5.journal") - before, journal::kRecordOverhead);
    EXPECT_EQ(readEventLogFiles(dir / "tw_an_el5").events, events({2, 3, 4, 5, 6, 0, 1}));
    s.store.takeBatch(3, 1 << 20);
    s.store.batchAccepted();
    s.store.endFrame();
    EXPECT_EQ(readEventLogFiles(dir / "tw_an_el5").events, events({5, 6, 0, 1}));
    // The accepted texts' memory is there for the next events, emptied; then it runs out.
    for (int i = 0; i < 3; ++i) {
        const std::string spare = s.store.spareText();
        EXPECT_TRUE(spare.empty());
        EXPECT_GE(spare.capacity(), event(2).size());
    }
    EXPECT_EQ(s.store.spareText().capacity(), std::string().capacity());
    EXPECT_FALSE(fs::exists(dir / "tw_an_el5")) << "the file was written between save moments";

    // A frame without changes writes nothing.
    const auto journalBytes = fs::file_size(dir / "tw_an_el5.journal");
    s.store.endFrame();
    EXPECT_EQ(fs::file_size(dir / "tw_an_el5.journal"), journalBytes);

    // A save folds the journal into the file, which keeps its format.
    s.store.takeBatch(1, 1 << 20); // in flight during the save: stays in the file, in front
    s.store.save();
    auto file5 = readStringListFile(dir / "tw_an_el5");
    ASSERT_TRUE(file5.ok()) << file5.error;
    EXPECT_EQ(file5.value, events({5, 6, 0, 1}));
    // The journal is left as it was: it names the older file, so a start ignores it, and the
    // first change after the save replaces it.
    EXPECT_EQ(fs::file_size(dir / "tw_an_el5.journal"), journalBytes);
    Store again(dir.path());
    EXPECT_EQ(again.store.waiting(), events({5, 6, 0, 1}));
    EXPECT_TRUE(again.errors.empty());
    EXPECT_EQ(fs::file_size(dir / "tw_an_el5.journal"), journalBytes) << "a clean start wrote the journal";
    again.store.record(event(7));
    again.store.endFrame();
    EXPECT_EQ(fs::file_size(dir / "tw_an_el5.journal"),
              journal::kHeaderBytes + journal::kRecordOverhead + event(7).size());
    EXPECT_EQ(readEventLogFiles(dir / "tw_an_el5").events, events({5, 6, 0, 1, 7}));
}

TEST(EventLogStore, BatchesAreCappedInEventsAndBodyBytesAndHoldAtLeastOneEvent) {
    test::TempDir dir;
    Store s(dir.path());
    for (int i = 0; i < 10; ++i)
        s.store.record(event(i, 100));
    EXPECT_EQ(s.store.takeBatch(4, 1 << 20).size(), 4u);
    s.store.batchAccepted();
    // "datas=" + "[" + e + "," + e + "]", URL-encoded.
    const std::size_t two = 6 + 3 + 2 * formBodyBytes(event(4, 100)) + 3 + 3;
    EXPECT_EQ(s.store.takeBatch(100, two).size(), 2u);
    s.store.batchAccepted();
    EXPECT_EQ(s.store.takeBatch(100, two - 1).size(), 1u);
    s.store.batchAccepted();
    EXPECT_EQ(s.store.takeBatch(100, 10).size(), 1u); // one event larger than the cap still goes
    EXPECT_EQ(formBodyBytes("a-Z._~"), 6u);
    EXPECT_EQ(formBodyBytes("{\"\xc3\xa9 "), 15u);
}

// Files as a kill can leave them: a file, and a journal with records on top.
struct Fixture {
    fs::path dir;
    JournalBase base;
    std::string journal;

    explicit Fixture(const fs::path& d, std::vector<std::string> file) : dir(d) {
        const std::string bytes = encodeStringList(file);
        EXPECT_TRUE(writeFileAtomically(dir / "tw_an_el5", bytes));
        base = journalBaseOf(bytes);
        journal = encodeJournalHeader(base);
    }
    void write() const { EXPECT_TRUE(writeFileAtomically(dir / "tw_an_el5.journal", journal)); }
};

TEST(EventLogStore, DamagedJournalsKeepWhatCanBeReadAndAreReportedOnce) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> damage;
        std::vector<std::string> expected;
        const char* line; // the one error line, or null for none
        bool setAside;
    };
    auto append = [](Fixture& f, int n) { appendJournalRecord(f.journal, JournalOp::Append, 0, event(n)); };
    const Case cases[] = {
        {"whole", [&](Fixture& f) { append(f, 2), append(f, 3); }, events({0, 1, 2, 3}), nullptr, false},
        {"torn last record",
         [&](Fixture& f) {
             append(f, 2), append(f, 3);
             f.journal.resize(f.journal.size() - 7);
         },
         events({0, 1, 2}), "the last record was cut short", false},
        {"zeros after the last record",
         [&](Fixture& f) {
             append(f, 2);
             f.journal.append(4096, '\0');
         },
         events({0, 1, 2}), "the last record was cut short", false},
        {"damaged in the middle",
         [&](Fixture& f) {
             append(f, 2);
             const std::size_t at = f.journal.size() + 12;
             append(f, 3), append(f, 4);
             f.journal[at] ^= 0x20;
         },
         events({0, 1, 2}), "a record whose checksum does not match", true},
        {"not a journal", [&](Fixture& f) { f.journal = std::string(64, 'J'); }, events({0, 1}),
         "not a journal", true},
        {"written before the file (stale)",
         [&](Fixture& f) {
             f.journal = encodeJournalHeader(JournalBase{true, 1, 99, 12345});
             append(f, 9);
         },
         events({0, 1}), nullptr, false},
        {"accepted and requeued",
         [&](Fixture& f) {
             append(f, 2);
             appendJournalRecord(f.journal, JournalOp::Requeued, 1);
             appendJournalRecord(f.journal, JournalOp::Accepted, 2);
         },
         events({0}), nullptr, false},
        // The file is damaged, the journal still holds what came after it.
        {"unreadable file",
         [&](Fixture& f) {
             append(f, 2);
             appendJournalRecord(f.journal, JournalOp::Accepted, 1);
             std::ofstream(f.dir / "tw_an_el5", std::ios::binary | std::ios::trunc) << "SBDF damaged";
         },
         events({2}), "tw_an_el5: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Fixture f(dir.path(), events({0, 1}));
        c.damage(f);
        f.write();
        Store s(dir.path());
        EXPECT_EQ(s.store.waiting(), c.expected);
        if (c.line) {
            ASSERT_EQ(s.errors.size(), 1u);
            EXPECT_NE(s.errors[0].find(c.line), std::string::npos) << s.errors[0];
            EXPECT_TRUE(s.errors[0].starts_with("LoadEventLog: ")) << s.errors[0];
        } else {
            EXPECT_TRUE(s.errors.empty()) << s.errors[0];
        }
        EXPECT_EQ(setAsideCount(dir.path(), "tw_an_el5.journal"), c.setAside ? 1 : 0);
        // The next start finds one clean state and says nothing.
        Store next(dir.path());
        EXPECT_EQ(next.store.waiting(), c.expected);
        EXPECT_TRUE(next.errors.empty());
    }
}

TEST(EventLogStore, OverTheFileLimitTheOldestEventsGoWithOneLine) {
    // The file format's limit (the desktop) and the browser's.
    struct Case {
        std::size_t limit;
        const char* text;
    };
    for (const Case c : {Case{std::size_t{64} << 20, "64 MiB"}, Case{std::size_t{1} << 20, "1 MiB"}}) {
        SCOPED_TRACE(c.text);
        test::TempDir dir;
        Store s(dir.path());
        s.store.setLimits({c.limit, 0});
        const std::size_t pad = c.limit / 64;
        const int n = 64 + 3;
        for (int i = 0; i < n; ++i)
            s.store.record(event(i, pad));
        s.store.save();
        ASSERT_EQ(s.errors.size(), 1u);
        const std::size_t kept = s.store.size();
        EXPECT_EQ(s.errors[0], "SaveEventLog: the event log is larger than " + std::string(c.text) +
                                   "; the " + std::to_string(n - kept) + " oldest events were dropped");
        EXPECT_LE(fs::file_size(dir / "tw_an_el5"), c.limit);
        EXPECT_EQ(s.store.waiting().back(), event(n - 1, pad));
        EXPECT_EQ(s.store.waiting().front(), event(n - static_cast<int>(kept), pad));
        Store again(dir.path());
        EXPECT_EQ(again.store.size(), kept);
        EXPECT_EQ(again.store.waiting().back(), event(n - 1, pad));
        EXPECT_TRUE(again.errors.empty());
    }
}

// An offline backlog recorded frame by frame: the file and its journal together stay within the
// cap (the journal alone could otherwise grow as large as the file).
TEST(EventLogStore, TheCapCoversTheFileAndItsJournalTogether) {
    test::TempDir dir;
    Store s(dir.path());
    constexpr std::size_t kCap = std::size_t{4} << 20;
    s.store.setLimits({kCap, 0});
    const std::size_t pad = 2000;
    std::size_t largest = 0;
    std::size_t lastFile = 0;
    int folds = 0;
    for (int i = 0; i < 8000; ++i) {
        s.store.record(event(i, pad));
        s.store.endFrame();
        std::error_code none;
        const std::size_t file = fs::exists(dir / "tw_an_el5") ? fs::file_size(dir / "tw_an_el5") : 0;
        const std::size_t onDisk = file + fs::file_size(dir / "tw_an_el5.journal", none);
        // In the frame of a fold the old journal stays until the next record replaces it.
        if (file != lastFile) {
            ++folds;
            lastFile = file;
            continue;
        }
        largest = std::max(largest, onDisk);
        ASSERT_LE(onDisk, kCap + 2 * pad) << "after " << i + 1 << " events, file " << file;
    }
    EXPECT_GT(largest, kCap / 2);
    EXPECT_GT(folds, 2);
    // The newest are kept, oldest first, and a restart finds them.
    EXPECT_EQ(s.store.waiting().back(), event(7999, pad));
    Store again(dir.path());
    EXPECT_EQ(again.store.waiting(), s.store.waiting());
}

// Where every change of the journal copies all of it (the browser), it is folded into the file
// at a small size instead of once it outgrows the file.
TEST(EventLogStore, ASmallFoldLimitKeepsTheJournalSmall) {
    test::TempDir dir;
    Store s(dir.path());
    s.store.setLimits({std::size_t{1} << 20, 4096});
    for (int i = 0; i < 20; ++i) {
        s.store.record(event(i, 1000));
        s.store.endFrame();
        EXPECT_LE(fs::file_size(dir / "tw_an_el5.journal"), 4096u + 1100u) << i;
    }
    EXPECT_TRUE(fs::exists(dir / "tw_an_el5"));
    std::vector<std::string> all;
    for (int i = 0; i < 20; ++i)
        all.push_back(event(i, 1000));
    EXPECT_EQ(readEventLogFiles(dir / "tw_an_el5").events, all);
    EXPECT_TRUE(s.errors.empty());
}

TEST(EventLogStore, AFailedWriteIsReportedOnceAndTheRecordsWaitForTheNextFrame) {
    test::TempDir dir;
    Store s(dir.path());
    s.store.record(event(0));
    s.store.endFrame();
    s.store.save();
    // The journal replaced by a folder: it cannot be written again until it is back.
    fs::remove(dir / "tw_an_el5.journal");
    fs::create_directory(dir / "tw_an_el5.journal");
    s.store.record(event(1));
    s.store.endFrame();
    s.store.endFrame();
    s.store.record(event(2));
    s.store.endFrame();
    EXPECT_EQ(s.errors.size(), 1u);
    fs::remove(dir / "tw_an_el5.journal");
    s.store.record(event(3));
    s.store.endFrame();
    EXPECT_EQ(s.errors.size(), 1u);
    EXPECT_EQ(s.warnings, std::vector<std::string>{"SaveEventLog: the event log is written again"});
    EXPECT_EQ(readEventLogFiles(dir / "tw_an_el5").events, events({0, 1, 2, 3}));
}

} // namespace
} // namespace sb
