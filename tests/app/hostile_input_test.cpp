// Inputs that could hang the game or exhaust it: endless or malformed scripts, content files that
// are not files, a trace nobody can write, and a settings store left by a kill. Each ends with one
// clear line and a non-zero exit (or, for a read-only look, works without writing).

#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// The default of -1 lies outside the exit codes expected below, so a run without a normal exit
// cannot pass a code check.
struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened yields an empty string, not an error, so a caller that needs
// content has to check for it.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the game with `args`; a run that hangs is ended after a minute (exit 124).
RunResult runExe(const std::string& args, const sb::test::TempDir& dir) {
    const fs::path out = dir / "stdout.txt";
    const fs::path err = dir / "stderr.txt";
    // The shell parses `args` as they stand, so callers quote their own paths. Input comes from
    // /dev/null, so the game cannot wait on a terminal.
    const std::string cmd = "timeout 60 " + std::string(SANDBAG_EXE) + " " + args + " >'" + out.string() +
                            "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err)};
}

// Counts line ends, not lines: text after the last newline is left out. A check for one line
// therefore also demands that the message ends in a newline.
std::size_t lines(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text)
        n += c == '\n';
    return n;
}

TEST(HostileInput, ScriptsThatAreTooLongOrNotQuiteJsonEndWithOneLine) {
    sb::test::TempDir dir;
    const fs::path scripts = dir / "scripts";
    fs::create_directories(scripts);
    // The stream is a temporary, flushed and closed at the end of its statement, so the file is
    // complete before its path is returned.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(scripts / name, std::ios::binary) << text;
        return (scripts / name).string();
    };
    const std::string step = R"({"at":1,"pointer":"down","x":10,"y":20})";
    std::string big;
    // Each comment line is 1003 bytes, so the loop stops after 16728 of them at 16778184 bytes,
    // 968 over 16 MiB. The lines stay far below 64 KiB, so only the total size can be refused.
    while (big.size() <= (std::size_t{16} << 20))
        big += "# " + std::string(1000, 'c') + "\n";
    // The files are written while this array is built, before the first run. The 1 MiB of zeros
    // has no newline but stays under the script limit, so the line limit has to catch it.
    const struct {
        const char* what;
        std::string script;
        std::string line;
    } cases[] = {
        {"a line without end", write("zeros", std::string(std::size_t{1} << 20, '\0')),
         "zeros:1: line longer than 64 KiB"},
        {"a script of 16 MiB and more", write("big", big), "big: script larger than 16 MiB"},
        {"a folder", scripts.string(), "scripts: is a folder, not a script"},
        {"a NUL after the object", write("nul", step + std::string(1, '\0') + R"({"quit":true})" + "\n"),
         "nul:1: holds a NUL byte"},
        {"a key given twice",
         write("twice", R"({"at":1,"pointer":"down","x":10,"x":900,"y":20})"
                        "\n"),
         "twice:1: \"x\" is given twice"},
        {"a key given twice on a later line",
         write("nested", step + "\n" + R"({"at":2,"press":"A","press":"B"})" + "\n"),
         "nested:2: \"press\" is given twice"},
    };
    for (const auto& c : cases) {
        const RunResult r = runExe(
            "--headless --data-dir '" + (dir / "data").string() + "' --script '" + c.script + "'", dir);
        EXPECT_EQ(r.code, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(lines(r.err), 1u) << c.what << ": " << r.err;
    }
}

TEST(HostileInput, ATraceThatCannotBeWrittenFailsTheRun) {
    sb::test::TempDir dir;
    for (const char* quiet : {"", "--quiet"}) {
        // /dev/full can be opened for writing but fails writes with ENOSPC, so the error arises
        // when trace data is written out, not at the open.
        const RunResult r = runExe("--headless --seconds 1 " + std::string(quiet) + " --data-dir '" +
                                       (dir / "data").string() + "' --trace /dev/full",
                                   dir);
        EXPECT_EQ(r.code, 1) << quiet << r.err;
        const std::string line = "cannot write the trace file '/dev/full': No space left on device";
        const auto at = r.err.find(line);
        EXPECT_NE(at, std::string::npos) << r.err;
        // If the line is missing, `at` is npos and `at + 1` wraps to 0: the search again finds
        // nothing, and only the check above fails.
        EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said more than once: " << r.err;
    }
}

TEST(HostileInput, ContentFilesThatAreNotPlainFilesOrTooLargeAreRefusedAtStart) {
    const struct {
        const char* what;
        bool fifo;
        std::string line;
    } cases[] = {
        {"a FIFO", true, "resources/Config/Level1.json#/: not a regular file (a FIFO)"},
        {"9 MiB", false, "resources/Config/Level1.json#/: larger than 8 MiB, the limit of a content file"},
    };
    for (const auto& c : cases) {
        sb::test::TempDir dir;
        const fs::path content = dir / "content";
        fs::copy(SANDBAG_CONTENT_DIR, content, fs::copy_options::recursive);
        const fs::path file = content / "resources/Config/Level1.json";
        if (c.fifo) {
            // mkfifo fails when the name is taken, so the plain file has to go first. Opening a
            // FIFO for reading blocks until a writer comes, which the time limit would turn into
            // exit 124.
            fs::remove(file);
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        } else {
            // Valid JSON still: only its size is wrong.
            const std::string text = readText(file);
            // The text must be read before this stream truncates the file. Nine MiB of trailing
            // spaces is legal JSON whitespace and exceeds the 8 MiB limit whatever the original
            // size.
            std::ofstream(file, std::ios::trunc | std::ios::binary)
                << text << std::string(std::size_t{9} << 20, ' ');
        }
        const RunResult r = runExe("--headless --seconds 1 --content-dir '" + content.string() +
                                       "' --data-dir '" + (dir / "data").string() + "'",
                                   dir);
        EXPECT_EQ(r.code, 1) << c.what << ": " << r.err;
        const auto at = r.err.find(c.line);
        EXPECT_NE(at, std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find(c.line, at + 1), std::string::npos) << c.what << " twice: " << r.err;
    }
}

// A kill while the store was being made left a rollback journal beside it, which a read-only
// connection may not roll back: the inspection reads a copy instead and leaves the folder alone.
TEST(HostileInput, PrintSettingsReadsAStoreLeftByAnEarlyKillWithoutWritingIt) {
    sb::test::TempDir dir;
    const fs::path data = dir / "data";
    fs::copy(fs::path(SANDBAG_TEST_DATA_DIR) / "fixtures/settings_killed_while_created", data);
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(data))
        before[e.path().filename().string()] = readText(e.path());
    // Without the journal the folder would not show an interrupted creation, and the checks below
    // would prove nothing about it.
    ASSERT_EQ(before.count("settings.db-journal"), 1u);

    // runExe keeps its output files in `dir`, outside `data`, so they do not disturb the
    // comparison of the folder.
    const RunResult r = runExe("--print-settings --data-dir '" + data.string() + "'", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{}\n");
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(data))
        after[e.path().filename().string()] = readText(e.path());
    EXPECT_EQ(after, before) << "the inspection changed the folder";

    // The game itself rolls the journal back and starts from nothing stored.
    const RunResult game = runExe("--headless --seconds 1 --data-dir '" + data.string() + "'", dir);
    EXPECT_EQ(game.code, 0) << game.err;
    // The same look now finds a stored level, which shows that the game run could write to the
    // store after recovering it.
    const RunResult again = runExe("--print-settings --data-dir '" + data.string() + "'", dir);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("\"Level\":1"), std::string::npos) << again.out;
}

} // namespace
