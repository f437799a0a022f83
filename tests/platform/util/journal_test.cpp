#include "platform/log/Log.h"
#include "platform/util/Journal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sb;
namespace fs = std::filesystem;

namespace {

class TempFolder {
public:
    TempFolder()
        : path(fs::temp_directory_path() / ("sandbag-journal-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

std::string line(int i) {
    return "{\"frame\":" + std::to_string(i) + ",\"call\":\"loadInterstitial\",\"pad\":\"" +
           std::string(80, 'x') + "\"}";
}

TEST(JournalFile, StaysBoundedAcrossRunsAndReadsBackItsNewestLinesInOrder) {
    TempFolder dir;
    Log log;
    const int perLine = static_cast<int>(line(0).size()) + 1;
    const int total = static_cast<int>(3 * Journal::kMaxFileBytes) / perLine;
    for (int run = 0; run < 3; ++run) { // a new run appends to the file the last one left
        Journal j;
        j.open(dir.path, "ads-journal.jsonl", log, "ADS");
        for (int i = run * total / 3; i < (run + 1) * total / 3; ++i)
            j.write(line(i));
    }
    const fs::path file = dir.path / "ads-journal.jsonl";
    EXPECT_LE(fs::file_size(file), Journal::kMaxFileBytes);
    EXPECT_LE(fs::file_size(dir.path / "ads-journal.jsonl.1"), Journal::kMaxFileBytes);
    const auto lines = Journal::readLines(file);
    ASSERT_GT(lines.size(), Journal::kMaxFileBytes / static_cast<unsigned>(perLine));
    // The newest lines, without a gap, up to the last one written.
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], line(total - static_cast<int>(lines.size() - i))) << i;
    EXPECT_TRUE(log.recent().empty());
}

TEST(JournalFile, ATornLastLineIsClosedOffAndSkippedOnReading) {
    TempFolder dir;
    const fs::path file = dir.path / "haptics-journal.jsonl";
    std::ofstream(file, std::ios::binary) << line(1) << "\n{\"frame\":2,\"ca"; // the disk filled up here
    Log log;
    {
        Journal j;
        j.open(dir.path, "haptics-journal.jsonl", log, "HAPTICS");
        j.write(line(3));
    }
    EXPECT_EQ(Journal::readLines(file), (std::vector<std::string>{line(1), line(3)}));
    // A file whose last write never finished reads without it.
    std::ofstream(file, std::ios::binary | std::ios::app) << "{\"frame\":4";
    EXPECT_EQ(Journal::readLines(file), (std::vector<std::string>{line(1), line(3)}));
}

TEST(JournalFile, AFullDiskIsReportedOnceNotPerLine) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempFolder dir;
    fs::create_symlink("/dev/full", dir.path / "ads-journal.jsonl");
    Log log;
    Journal j;
    j.open(dir.path, "ads-journal.jsonl", log, "ADS");
    for (int i = 0; i < 50; ++i)
        j.write(line(i));
    EXPECT_EQ(log.count("ADS: cannot write the journal"), 1u);
    EXPECT_EQ(j.recent().size(), 50u); // still kept in memory
}

// A disk that stays full for many kilobytes of lines, then has room again: the lines written while
// it was full are gone, and the file holds whole lines only (a stream that kept its failed buffer
// overran it and wrote heap bytes into the file, or aborted).
TEST(JournalFile, ALongFullDiskLeavesOnlyWholeLinesOnceItClears) {
    TempFolder dir;
    const fs::path file = dir.path / "ads-journal.jsonl";
    const pid_t pid = fork();
    if (pid == 0) {
        Log log;
        Journal j;
        j.open(dir.path, "ads-journal.jsonl", log, "ADS");
        j.write(line(0));
        // A file-size limit at the file's size makes every further write fail, as a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit full = saved;
        full.rlim_cur = fs::file_size(file);
        setrlimit(RLIMIT_FSIZE, &full);
        for (int i = 1; i < 400; ++i) // about 40 KB, several times a stream's buffer
            j.write(line(i));
        setrlimit(RLIMIT_FSIZE, &saved);
        j.write(line(400));
        j.write(line(401));
        _exit(log.count("ADS: cannot write the journal") == 1 && log.count("is written again") == 1 ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the writer died (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "one report when the disk fills, one when it clears";
    EXPECT_EQ(Journal::readLines(file), (std::vector<std::string>{line(0), line(400), line(401)}));
    std::ifstream in(file, std::ios::binary);
    std::string text;
    while (std::getline(in, text))
        EXPECT_TRUE(text.empty() || text == line(0) || text == line(400) || text == line(401)) << text;
}

} // namespace

// The lines kept in memory are the newest ones, in order and whole, within both bounds, across
// many wraps of the ring (short lines: the number bounds them; long ones: the bytes).
TEST(JournalRecent, KeepsTheNewestWholeLinesInOrderWithinItsBounds) {
    const struct {
        std::size_t length; // characters per line, before the line's number
        std::size_t lines;
    } cases[] = {{10, 50}, {10, 7000}, {300, 3000}, {5000, 200}, {RecentLines::kMaxBytes + 10, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Journal j; // no folder: memory only
        std::vector<std::string> written;
        std::mt19937 rng(7);
        for (std::size_t i = 0; i < c.lines; ++i) {
            written.push_back(std::to_string(i) + std::string(c.length - rng() % (c.length / 2 + 1), 'x'));
            j.write(written.back());
        }
        const RecentLines& recent = j.recent();
        ASSERT_GT(recent.size(), 0u);
        ASSERT_LE(recent.size(), RecentLines::kMaxLines);
        std::size_t bytes = 0;
        const std::size_t first = written.size() - recent.size();
        std::size_t k = first;
        for (std::string_view line : recent) {
            const std::string& want = written[k++];
            EXPECT_EQ(line, std::string_view(want).substr(0, RecentLines::kMaxBytes)) << "line " << k - 1;
            bytes += line.size();
        }
        EXPECT_LE(bytes, RecentLines::kMaxBytes);
        // Short lines all fit: only the number bounds them.
        if (c.length <= 64) {
            EXPECT_EQ(recent.size(), std::min(c.lines, RecentLines::kMaxLines));
        }
    }
}
