#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A display number of its own for each run: xvfb-run -a alone picks the first free number, and
// tests that start at the same moment pick the same one. Each run also names its own authority
// file (-f, in the test's folder): xvfb-run's own temporary folder can fail its clean-up on a
// loaded machine, and xvfb-run then exits 5 whatever the program did.
std::string xvfbDisplay() {
    return std::to_string(100 + std::random_device{}() % 20000);
}

std::string slurp(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// A level with one stage and one with three: two blocks, one above the other (a wider sheet
// would be mostly empty), each as wide as the three-stage level.
TEST(PreviewSheet, LaysOutEveryStageOfASmallContentSet) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("sb-sheet-" + std::to_string(std::random_device{}()));
    const fs::path content = dir / "content";
    fs::create_directories(dir);
    fs::copy(SANDBAG_CONTENT_DIR, content, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(content / "resources" / "Config")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("Level", 0) == 0 && name != "Level1.json" && name != "Level5.json")
            fs::remove(e.path());
    }
    const fs::path sheet = dir / "out" / "sheet.png";
    const std::string cmd = std::string("xvfb-run -a -f '" + (dir / "Xauthority").string() + "' -n " +
                                        xvfbDisplay() + " -s '-screen 0 540x960x24' '") +
                            SANDBAG_PREVIEW_EXE + "' --content-dir '" + content.string() +
                            "' --frames 5 --sheet '" + sheet.string() + "' >'" + (dir / "out.txt").string() +
                            "' 2>'" + (dir / "err.txt").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir / "out.txt") << slurp(dir / "err.txt");

    const std::string png = slurp(sheet);
    ASSERT_GE(png.size(), 24u);
    ASSERT_EQ(png.substr(1, 3), "PNG");
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    // margin 12 + block (8 + 3 tiles of 135 with gaps of 6 + 8) + margin 12, and two blocks of
    // 8 + tile 240 + label 20 + 8, each followed by 12.
    EXPECT_EQ(be32(png, 16), 457u);
    EXPECT_EQ(be32(png, 20), 588u);
    // GL drivers may add their own lines.
    EXPECT_NE(slurp(dir / "err.txt").find("level 1/2\nlevel 2/2\n"), std::string::npos);
    EXPECT_NE(slurp(dir / "out.txt").find("4 stages on"), std::string::npos);
    fs::remove_all(dir);
}

} // namespace

namespace {

// One stage per world: the first stage of levels 1, 21 and 41, each alone in its block; the
// levels between are not rendered.
TEST(PreviewSheet, WorldsShowTheFirstStageOfEachWorldsFirstLevel) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("sb-worlds-" + std::to_string(std::random_device{}()));
    const fs::path content = dir / "content";
    fs::create_directories(dir);
    fs::copy(SANDBAG_CONTENT_DIR, content, fs::copy_options::recursive);
    const fs::path config = content / "resources" / "Config";
    // Three worlds: the records past 45 go, and those up to 45 that are missing repeat the first.
    for (int n = 46; fs::exists(config / ("Level" + std::to_string(n) + ".json")); ++n)
        fs::remove(config / ("Level" + std::to_string(n) + ".json"));
    for (int n = 31; n <= 45; ++n)
        if (!fs::exists(config / ("Level" + std::to_string(n) + ".json")))
            fs::copy_file(config / ("Level" + std::to_string(n - 30) + ".json"),
                          config / ("Level" + std::to_string(n) + ".json"));
    const fs::path sheet = dir / "worlds.png";
    const std::string cmd = std::string("xvfb-run -a -f '" + (dir / "Xauthority").string() + "' -n " +
                                        xvfbDisplay() + " -s '-screen 0 540x960x24' '") +
                            SANDBAG_PREVIEW_EXE + "' --content-dir '" + content.string() +
                            "' --frames 5 --worlds --sheet '" + sheet.string() + "' >'" +
                            (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir / "out.txt") << slurp(dir / "err.txt");
    EXPECT_NE(slurp(dir / "err.txt").find("level 1/3\nlevel 2/3\nlevel 3/3\n"), std::string::npos)
        << slurp(dir / "err.txt");
    EXPECT_NE(slurp(dir / "out.txt").find("3 stages on"), std::string::npos);
    const std::string png = slurp(sheet);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Blocks of one tile: 12 + 8 + 135 + 8 wide each.
    EXPECT_EQ((be32(png, 16) - 12) % (8 + 135 + 8 + 12), 0u) << be32(png, 16);

    // Without a sheet there is nothing to put the worlds on.
    const std::string bad = std::string("'") + SANDBAG_PREVIEW_EXE + "' --worlds >/dev/null 2>&1";
    EXPECT_NE(std::system(bad.c_str()), 0);
    fs::remove_all(dir);
}

} // namespace
