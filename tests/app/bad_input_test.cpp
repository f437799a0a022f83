// Bad designer data and bad names end a run with one line and exit code 1; none aborts it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path tempDir(const std::string& name) {
    fs::path p =
        fs::temp_directory_path() / ("sandbag-" + name + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(p);
    return p;
}

struct RunResult {
    int code = -1;
    std::string err;
};

RunResult runExe(const std::string& args, const fs::path& dir) {
    const fs::path errFile = dir / "stderr.txt";
    const std::string cmd =
        std::string(SANDBAG_EXE) + " " + args + " >/dev/null 2>'" + errFile.string() + "'";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    return r;
}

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
        std::string from, to; // the edit that breaks it
        std::string extraArgs;
        std::string expected; // the line on stderr
    };
    const std::string longName(300, 'a');
    const Case cases[] = {
        {"scene number", "scenes/Main.json", "\"fieldOfView\": 60", "\"fieldOfView\": 1e400", "",
         "scenes/Main.json#/objects/"},
        {"record number", "resources/Config/Level1.json", "\"MaxStabCount\": 4", "\"MaxStabCount\": 1e400",
         "", "resources/Config/Level1.json#/Stages/0/MaxStabCount: not valid JSON"},
        {"overlong scene flag", "", "", "", "--scene " + longName, "invalid scene name"},
        {"overlong stage reference", "resources/Config/Level1.json", "\"stages/level1_a\"",
         "\"stages/" + longName + "\"", "", "invalid template path"},
    };
    for (const Case& c : cases) {
        const fs::path dir = tempDir("badcontent");
        fs::copy(SANDBAG_CONTENT_DIR, dir / "content", fs::copy_options::recursive);
        if (!c.file.empty()) replaceInFile(dir / "content" / c.file, c.from, c.to);
        const RunResult r = runExe("--headless --seconds 1 --content-dir '" + (dir / "content").string() +
                                       "' --data-dir '" + (dir / "data").string() + "' " + c.extraArgs,
                                   dir);
        EXPECT_EQ(r.code, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << c.name << ": " << r.err;
        fs::remove_all(dir);
    }
}

} // namespace
