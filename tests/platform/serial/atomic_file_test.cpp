/*
 * Checks that a save either replaces a file's whole content or leaves the old content in place,
 * even when the saving process is killed. Each test works in its own temporary directory, saves
 * through writeFileAtomically and judges the outcome by a bounded read or by the names left on
 * disk. The kill test forks, so it needs a POSIX system.
 */
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../support/TempDir.h"
#include "platform/serial/AtomicFile.h"

namespace sb {
namespace {

// Folders are listed too. Sorting is needed because directory_iterator promises no order.
std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFileTest, ReplacesContentAndLeavesNothingBehind) {
    test::TempDir dir;
    const auto file = dir / "tw_an_us";
    ASSERT_TRUE(writeFileAtomically(file, "first").ok);
    ASSERT_TRUE(writeFileAtomically(file, "second, longer").ok);
    ASSERT_TRUE(writeFileAtomically(file, "").ok);
    const auto read = readFileBounded(file, 100);
    EXPECT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.bytes, "");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tw_an_us"});
}

TEST(AtomicFileTest, FailureLeavesTheOldFileAndNoTemporary) {
    test::TempDir dir;
    // The parent folder must not be created on demand: the listing at the end would then show
    // "missing" as well.
    EXPECT_FALSE(writeFileAtomically(dir / "missing" / "file", "x").ok);

    // A folder where the file should be: the rename fails after the temporary was written.
    std::filesystem::create_directory(dir / "taken");
    const FileResult result = writeFileAtomically(dir / "taken", "x");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("taken"), std::string::npos) << result.error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
}

// A process killed at any moment of a save leaves either the old or the new content, never a
// mix or an empty file.
TEST(AtomicFileTest, KillDuringSaveKeepsACompleteFile) {
    test::TempDir dir;
    const auto file = dir / "tw_an_el5";
    const std::string oldContent(1 << 20, 'o');
    const std::string newContent(8 << 20, 'n');
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(writeFileAtomically(file, oldContent).ok);
        // The child never leaves its loop, so it cannot run on into the remaining tests.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                writeFileAtomically(file, newContent);
        }
        // Waits 2, 9, 16, 23, 30 and 37 ms, so the kills land at different points of a save.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + 7 * round));
        kill(child, SIGKILL);
        int status = 0;
        // The file is read only once the child is gone and can no longer change it.
        waitpid(child, &status, 0);
        const auto read = readFileBounded(file, 16 << 20);
        ASSERT_EQ(read.status, ReadStatus::Ok);
        ASSERT_TRUE(read.bytes == oldContent || read.bytes == newContent)
            << "round " << round << ", " << read.bytes.size() << " bytes";
        // SIGKILL leaves the child no chance to clean up, so a temporary may remain and would fail
        // the listing below.
        removeStaleTemporaries(file);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tw_an_el5"});
    }
}

TEST(AtomicFileTest, BoundedReadRefusesLargeFilesAndTellsMissingFromBroken) {
    test::TempDir dir;
    ASSERT_TRUE(writeFileAtomically(dir / "f", std::string(101, 'x')).ok);
    // The limit is inclusive: 101 bytes fail under 100 and pass under 101.
    EXPECT_EQ(readFileBounded(dir / "f", 100).status, ReadStatus::TooLarge);
    EXPECT_TRUE(readFileBounded(dir / "f", 100).bytes.empty());
    EXPECT_EQ(readFileBounded(dir / "f", 101).bytes.size(), 101U);
    EXPECT_EQ(readFileBounded(dir / "none", 100).status, ReadStatus::NotFound);
    EXPECT_EQ(readFileBounded(dir.path(), 100).status, ReadStatus::IoError);
}

} // namespace
} // namespace sb
