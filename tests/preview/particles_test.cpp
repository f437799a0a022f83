#include "../support/PictureFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string xvfbDisplay() {
    return std::to_string(100 + std::random_device{}() % 20000);
}

// Which of the plain sand's three grain colours a pixel shows (a grain is up to a fifth darker
// towards its lower edge), or -1.
int sandColour(const std::uint8_t* px) {
    static constexpr std::array<std::uint32_t, 3> kPlain{0xF2C879, 0xE9B95F, 0xF7DA9B};
    for (std::size_t i = 0; i < kPlain.size(); ++i) {
        const float r = static_cast<float>((kPlain[i] >> 16) & 0xff),
                    g = static_cast<float>((kPlain[i] >> 8) & 0xff), b = static_cast<float>(kPlain[i] & 0xff);
        const float k = static_cast<float>(px[0]) / r;
        if (k < 0.8f || k > 1.01f) continue;
        if (std::abs(static_cast<float>(px[1]) - g * k) <= 3.f &&
            std::abs(static_cast<float>(px[2]) - b * k) <= 3.f)
            return static_cast<int>(i);
    }
    return -1;
}

// A cloud dense enough to be drawn one point per grain (12,000 grains of a fountain, in a
// window): the grains show, in all three colours of the sand, each grain keeping its own.
TEST(PreviewParticles, ADenseCloudShowsItsGrainsInTheSandColours) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("sb-cloud-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const std::string cmd = std::string("xvfb-run -a -f '" + (dir / "Xauthority").string() + "' -n " +
                                        xvfbDisplay() + " -s '-screen 0 540x960x24' '") +
                            SANDBAG_PREVIEW_EXE + "' --particles 12000 --seconds 0.2 --out '" + dir.string() +
                            "' >'" + (dir / "out.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(dir / "out.txt").rdbuf();
    sb::Picture p;
    ASSERT_TRUE(sb::readPng(dir / "particles.png", p));
    ASSERT_EQ(p.width, 540);
    std::array<int, 3> seen{};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (const int c = sandColour(p.at(x, y)); c >= 0) ++seen[static_cast<std::size_t>(c)];
    EXPECT_GT(seen[0] + seen[1] + seen[2], 15000) << "the grains are missing";
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_GT(seen[i], 1500) << "grain colour " << i << " is missing";
    fs::remove_all(dir);
}

} // namespace
