// levelgen --watch: the edited stage measured once and shown with its figures in a window (drawn
// under a virtual display), and the terminal line kept with or without the window.
#include "../support/PictureFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Watched {
    int status = -1;
    std::string out;
};

Watched watchOnce(const fs::path& dir, const std::string& prefix, const std::string& flags) {
    const std::string command = prefix + "'" + SANDBAG_LEVELGEN_EXE + "' --watch '" +
                                (dir / "level2_a.json").string() + "' --level 2 --once " + flags + " > '" +
                                (dir / "out.txt").string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text(dir / "out.txt")};
}

class LevelgenWatch : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sandbag_watch_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Level 2's first stage: some cheese moves win it, so its verdict is a miss.
        fs::copy_file(fs::path(SANDBAG_CONTENT_DIR) / "templates" / "stages" / "level2_a.json",
                      dir_ / "level2_a.json");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(LevelgenWatch, TheWindowShowsTheStageAndItsVerdict) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string xvfb = "xvfb-run -a -n " + std::to_string(100 + std::random_device{}() % 20000) +
                             " -f '" + (dir_ / "Xauthority").string() + "' -s '-screen 0 1280x1024x24' ";
    const Watched w = watchOnce(dir_, xvfb, "--shot '" + (dir_ / "shot.png").string() + "'");
    ASSERT_EQ(w.status, 0) << w.out;
    EXPECT_NE(w.out.find("level2_a.json: won by a cheese move | level 2 stage 1"), std::string::npos)
        << w.out;
    EXPECT_EQ(w.out.find("no window"), std::string::npos) << w.out;

    sb::Picture shot;
    ASSERT_TRUE(sb::readPng(dir_ / "shot.png", shot));
    ASSERT_EQ(shot.width, 540 + 520);
    ASSERT_EQ(shot.height, 960);
    // The stage: the game's sky at the top left, not the panel's grey nor an empty view.
    const std::uint8_t* sky = shot.at(270, 200);
    EXPECT_GT(sky[2], sky[0] + 40) << int(sky[0]) << "," << int(sky[1]) << "," << int(sky[2]);
    // The verdict in red at the top of the panel.
    int red = 0;
    for (int y = 20; y < 56; ++y)
        for (int x = 560; x < 900; ++x) {
            const std::uint8_t* p = shot.at(x, y);
            red += p[0] > 150 && p[1] < 90 && p[2] < 90 ? 1 : 0;
        }
    EXPECT_GT(red, 100);
}

TEST_F(LevelgenWatch, WithoutAWindowTheMeasuresStillGoToTheTerminal) {
    const Watched w = watchOnce(dir_, "", "--no-window");
    ASSERT_EQ(w.status, 0) << w.out;
    EXPECT_NE(w.out.find("level2_a.json: won by a cheese move | level 2 stage 1"), std::string::npos)
        << w.out;
}

} // namespace
