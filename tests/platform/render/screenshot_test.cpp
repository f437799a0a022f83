#include "../../support/PictureFile.h"
#include "platform/render/RenderSystem.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace sb {
namespace {

namespace fs = std::filesystem;

// A display number of its own for each run: xvfb-run -a alone picks the first free number, and
// tests that start at the same moment pick the same one. Each run also names its own authority
// file (-f, in the test's folder): xvfb-run's own temporary folder can fail its clean-up on a
// loaded machine, and xvfb-run then exits 5 whatever the program did.
std::string xvfbDisplay() {
    return std::to_string(100 + std::random_device{}() % 20000);
}

TEST(Letterbox, BarsOnlyBesideAViewWiderThanPortrait) {
    struct Case {
        int w, h;
        Rect expected;
    } cases[] = {
        {540, 960, {0, 0, 540, 960}},      // the reference size
        {1920, 1080, {656, 0, 608, 1080}}, // landscape monitor: bars left and right
        {540, 1200, {0, 0, 540, 1200}},    // taller than portrait: all of it
        {1170, 2532, {0, 0, 1170, 2532}},  // a tall phone: no bars
        {1080, 1920, {0, 0, 1080, 1920}},  // same shape, bigger
        {0, 0, {0, 0, 1, 1}},              // minimised
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RenderSystem::letterbox(c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

// Frame 120 of level 1 in a virtual display: the stage and the HUD are on screen.
TEST(DesktopScreenshot, Level1ShowsStageAndHud) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("sb-shot-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const fs::path shot = dir / "frame120.png";
    // Under the sanitizers the software GL driver and the desktop bus keep a few bytes to the
    // end of the process; that is theirs, and this test is about the picture.
    const std::string cmd =
        std::string("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -f '" + (dir / "Xauthority").string() + "' -n " +
                    xvfbDisplay() + " -s '-screen 0 540x960x24' '") +
        SANDBAG_EXE + "' --quiet --data-dir '" + (dir / "data").string() + "' --screenshot '" +
        shot.string() + "' --frames 120 >'" + (dir / "out.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(dir / "out.txt").rdbuf();
    Picture p;
    ASSERT_TRUE(readPng(shot, p));
    ASSERT_EQ(p.width, 540);
    ASSERT_EQ(p.height, 960);

    auto near = [](const std::uint8_t* px, std::uint32_t hex, int tol) {
        return std::abs(px[0] - static_cast<int>((hex >> 16) & 0xff)) <= tol &&
               std::abs(px[1] - static_cast<int>((hex >> 8) & 0xff)) <= tol &&
               std::abs(px[2] - static_cast<int>(hex & 0xff)) <= tol;
    };
    int sky = 0, green = 0, white = 0, ground = 0, cloth = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const auto* px = p.at(x, y);
            if (near(px, 0x35C759, 6)) ++green; // primary buttons and the level badge
            if (near(px, 0xFFFFFF, 4)) ++white; // labels and icons
            if (near(px, 0x8BC34A, 40) && y > p.height / 2) ++ground;
            if (near(px, 0xB98B55, 40) && y < p.height / 2) ++cloth;
            if (near(px, 0x7EC8F0, 30) || near(px, 0xDDF3FF, 30)) ++sky;
        }
    }
    const int area = p.width * p.height;
    // The backdrop's hills and clouds cover part of the sky.
    EXPECT_GT(sky, area / 6) << "the sky is missing";
    EXPECT_GT(ground, area / 20) << "the ground is missing";
    EXPECT_GT(cloth, 5000) << "the sandbag is missing";
    EXPECT_GT(green, 3000) << "the store button and level badge are missing";
    EXPECT_GT(white, 2000) << "no HUD labels";
    // The store button (lower right) is a primary button.
    EXPECT_TRUE(near(p.at(414, 880), 0x35C759, 8));
    fs::remove_all(dir);
}

// Script steps take several screenshots in one hidden-window run, each of its own frame; a
// screenshot that cannot be written fails the run.
TEST(DesktopScreenshot, ScriptStepsTakeOneShotPerStep) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("sb-shots-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    {
        std::ofstream script(dir / "shots.jsonl");
        script << "{\"frame\": 2, \"screenshot\": \"" << (dir / "early.png").string() << "\"}\n"
               << "{\"frame\": 40, \"press\": \"StoreButton\"}\n"
               << "{\"frame\": 60, \"screenshot\": \"" << (dir / "store.png").string() << "\"}\n";
        std::ofstream(dir / "bad.jsonl")
            << "{\"frame\": 2, \"screenshot\": \"" << (dir / "no/such/a.png").string() << "\"}\n";
    }
    auto run = [&](const char* script) {
        const std::string cmd =
            std::string("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -f '" + (dir / "Xauthority").string() +
                        "' -n " + xvfbDisplay() + " -s '-screen 0 540x960x24' '") +
            SANDBAG_EXE + "' --headless --scene Main --frames 61 --data-dir '" + (dir / "data").string() +
            "' --script '" + (dir / script).string() + "' >'" + (dir / "out.txt").string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run("shots.jsonl"), 0) << std::ifstream(dir / "out.txt").rdbuf();
    Picture early, store;
    ASSERT_TRUE(readPng(dir / "early.png", early));
    ASSERT_TRUE(readPng(dir / "store.png", store));
    ASSERT_EQ(store.width, 540);
    ASSERT_EQ(store.height, 960);
    // The store covers the stage: most pixels differ between the two frames.
    int changed = 0;
    for (std::size_t i = 0; i + 3 < early.rgba.size() && i + 3 < store.rgba.size(); i += 4)
        changed +=
            std::abs(early.rgba[i] - store.rgba[i]) + std::abs(early.rgba[i + 1] - store.rgba[i + 1]) > 30;
    EXPECT_GT(changed, 540 * 960 / 4);
    EXPECT_EQ(run("bad.jsonl"), 1);
    fs::remove_all(dir);
}

// A headless run plays the same with or without screenshot steps: the rewarded ad of the store,
// watched to its end, closes by itself (nobody is there to press its close button) and the
// next one loads; the store then closes under the script's press.
TEST(DesktopScreenshot, ARewardedAdClosesByItselfInAHeadlessRunWithScreenshots) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("sb-adshot-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    {
        // The ad shows 3 s from the press; the screenshot falls after its close.
        std::ofstream(dir / "ad.jsonl")
            << "{\"frame\": 60, \"press\": \"StoreButton\"}\n"
            << "{\"frame\": 70, \"press\": \"WatchAdButton\"}\n"
            << "{\"frame\": 300, \"screenshot\": \"" << (dir / "after.png").string() << "\"}\n"
            << "{\"frame\": 310, \"press\": \"CloseButton\"}\n";
    }
    const std::string cmd =
        std::string("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -f '" + (dir / "Xauthority").string() + "' -n " +
                    xvfbDisplay() + " -s '-screen 0 540x960x24' '") +
        SANDBAG_EXE + "' --headless --scene Main --ads fill --frames 330 --data-dir '" +
        (dir / "data").string() + "' --script '" + (dir / "ad.jsonl").string() + "' >'" +
        (dir / "out.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::ifstream(dir / "out.txt").rdbuf();
    EXPECT_TRUE(fs::exists(dir / "after.png"));
    std::ifstream journal(dir / "data" / "ads-journal.jsonl");
    std::vector<std::string> seen;
    for (std::string line; std::getline(journal, line);) {
        for (const char* what : {"\"showRewardedAd\"", "\"OnRewardedAdReceivedReward\"",
                                 "\"OnRewardedAdHidden\"", "\"loadRewardedAd\""})
            if (line.find(what) != std::string::npos) seen.emplace_back(what);
    }
    // The first load at start-up, then the watched ad and the load after its close.
    EXPECT_EQ(seen, (std::vector<std::string>{"\"loadRewardedAd\"", "\"showRewardedAd\"",
                                              "\"OnRewardedAdReceivedReward\"", "\"OnRewardedAdHidden\"",
                                              "\"loadRewardedAd\""}));
    fs::remove_all(dir);
}

} // namespace
} // namespace sb
