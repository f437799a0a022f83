// Bad designer data and bad names end a run with one line and exit code 1; none aborts it.

#include "platform/log/Log.h"
#include "platform/storage/StoredSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Creates a fresh folder with a random suffix, so runs side by side or leftovers of earlier ones
// don't mix. The caller removes it.
fs::path tempDir(const std::string& name) {
    fs::path p =
        fs::temp_directory_path() / ("sandbag-" + name + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(p);
    return p;
}

struct RunResult {
    // Stays at -1 unless the command ended by a normal exit, so it can't be mistaken for one of
    // the expected codes.
    int code = -1;
    std::string err;
};

// Runs the program through the shell and returns its exit code and all of its stderr. The stderr
// file lies in `dir`, which must exist, and is overwritten by the next call with the same folder.
RunResult runExe(const std::string& args, const fs::path& dir) {
    const fs::path errFile = dir / "stderr.txt";
    // Later redirections win: `args` may send stdout elsewhere.
    const std::string cmd =
        std::string(SANDBAG_EXE) + " >/dev/null " + args + " 2>'" + errFile.string() + "'";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    return r;
}

// Replaces the first occurrence of `from`. A missing `from` fails the test, so a change in the
// shipped content can't quietly turn a case into a run on good data. The assertion leaves just
// this helper; the caller goes on.
void replaceInFile(const fs::path& file, const std::string& from, const std::string& to) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::trunc) << text;
}

TEST(BadContent, NumbersBeyondDoubleRangeAndOverlongNamesEndTheRunWithOneLine) {
    struct Case {
        const char* name;
        std::string file;     // inside the content copy
        std::string from, to; // the edit that breaks it; none: the file is removed
        std::string extraArgs;
        std::string expected; // the line on stderr
    };
    const std::string longName(300, 'a');
    // 1e400 is valid JSON syntax but lies past the largest double, about 1.8e308. A case with an
    // empty `file` leaves the content as it is and puts the fault in `extraArgs`.
    const Case cases[] = {
        {"scene number", "scenes/Main.json", "\"fieldOfView\": 60", "\"fieldOfView\": 1e400", "",
         "scenes/Main.json#/objects/"},
        {"record number", "resources/Config/Level1.json", "\"MaxStabCount\": 4", "\"MaxStabCount\": 1e400",
         "", "resources/Config/Level1.json#/Stages/0/MaxStabCount: not valid JSON"},
        {"overlong scene flag", "", "", "", "--scene " + longName, "invalid scene name"},
        {"overlong stage reference", "resources/Config/Level1.json", "\"stages/level1_a\"",
         "\"stages/" + longName + "\"", "", "invalid template path"},
        // Read by both the ads and the analytics client: still named once.
        {"missing publisher record", "resources/TarnwickSettings.json", "", "", "",
         "resources/TarnwickSettings.json#/: no record"},
    };
    for (const Case& c : cases) {
        const fs::path dir = tempDir("badcontent");
        // Each case breaks its own copy, so one edit can't leak into the next case or into the
        // real content.
        fs::copy(SANDBAG_CONTENT_DIR, dir / "content", fs::copy_options::recursive);
        if (!c.file.empty() && c.from.empty()) fs::remove(dir / "content" / c.file);
        if (!c.file.empty() && !c.from.empty()) replaceInFile(dir / "content" / c.file, c.from, c.to);
        const RunResult r = runExe("--headless --seconds 1 --content-dir '" + (dir / "content").string() +
                                       "' --data-dir '" + (dir / "data").string() + "' " + c.extraArgs,
                                   dir);
        EXPECT_EQ(r.code, 1) << c.name << ": " << r.err;
        const auto at = r.err.find(c.expected);
        EXPECT_NE(at, std::string::npos) << c.name << ": " << r.err;
        // Searches again from just past the first match: a second hit would mean the same fault
        // was reported twice.
        EXPECT_EQ(r.err.find(c.expected, at + 1), std::string::npos) << c.name << " twice: " << r.err;
        // The C++ runtime prints this word when an exception goes uncaught, so its absence shows
        // that the error was handled.
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << c.name << ": " << r.err;
        fs::remove_all(dir);
    }
}

} // namespace

namespace {

// Every file of the folder with a digest of its bytes. The bytes of SQLite's "-shm" file are the
// shared-memory index every reader updates, not stored data; its presence still counts.
std::map<std::string, std::size_t> folderDigest(const fs::path& dir) {
    // Keyed by file name, so comparing two maps finds added, removed and changed files alike.
    std::map<std::string, std::size_t> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().string().ends_with("-shm")) {
            // A constant in place of a digest: the file must still be there, but its bytes may
            // differ.
            out[e.path().filename().string()] = 0;
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out[e.path().filename().string()] = std::hash<std::string>{}(ss.str());
    }
    return out;
}

// Each case fills a data folder, records its digest, runs --print-settings on it and compares the
// folder again. With no store yet the folder is empty, so even creating a database there would
// fail the test.
TEST(PrintSettings, ReportsADamagedStoreAndNeverChangesTheFolder) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        int code;
        std::string out; // expected on stdout (exit 0) or stderr (otherwise)
    };
    const Case cases[] = {
        {"no store yet", [](const fs::path&) {}, 0, "{}\n"},
        {"damaged store",
         [](const fs::path& d) {
             // 4096 bytes of 'x' lack the header that starts an SQLite database.
             std::ofstream(d / "settings.db", std::ios::binary) << std::string(4096, 'x');
         },
         1, "settings.db is unreadable"},
        {"store emptied beside its WAL (SQLite alone would delete the WAL)",
         [](const fs::path& d) {
             {
                 // The inner block closes the store before the file is cut to zero bytes. `log` is
                 // declared first so that it outlives the store that was opened with it.
                 sb::Log log;
                 sb::StoredSettings s;
                 ASSERT_TRUE(s.open(d, log));
                 s.setInt("Level", 5);
             }
             fs::resize_file(d / "settings.db", 0);
         },
         1, "settings.db is unreadable (empty file beside a WAL"},
        {"text that is not UTF-8",
         [](const fs::path& d) {
             sb::Log log;
             sb::StoredSettings s;
             ASSERT_TRUE(s.open(d, log));
             // Holds a backslash, the stray byte ff, a valid two-byte é and a c3 with no second
             // byte. In the output é passes unchanged, while the bad bytes become the text \xff
             // and \xc3. The backslash is doubled once to tell it from such an escape and once
             // more by JSON, hence four.
             s.setString("name", std::string("a\\b\xff\xc3\xa9") + "\xc3");
             s.setInt("Level", 3);
         },
         0,
         R"({"Level":3,"name":"a\\\\b\\xffé\\xc3"})"
         "\n"},
    };
    for (const Case& c : cases) {
        const fs::path dir = tempDir("print");
        const fs::path data = dir / "data";
        fs::create_directories(data);
        c.prepare(data);
        // Taken after `prepare` has closed its store, so that just the program's own changes can
        // show up.
        const auto before = folderDigest(data);
        const fs::path outFile = dir / "stdout.txt";
        // The redirect inside these arguments overrides the one to /dev/null in runExe, so stdout
        // can be read back.
        const RunResult r =
            runExe("--print-settings --data-dir '" + data.string() + "' >'" + outFile.string() + "'", dir);
        std::ifstream in(outFile);
        std::stringstream out;
        out << in.rdbuf();
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        if (c.code == 0) {
            EXPECT_EQ(out.str(), c.out) << c.name;
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_NE(r.err.find(c.out), std::string::npos) << c.name << ": " << r.err;
            // One newline means one line: a damaged store gives a single message.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        }
        EXPECT_EQ(folderDigest(data), before) << c.name;
        fs::remove_all(dir);
    }
}

} // namespace
