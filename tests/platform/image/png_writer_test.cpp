#include "../../support/PictureFile.h"
#include "platform/image/PngWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace sb {
namespace {

namespace fs = std::filesystem;

TEST(PngWriter, WritesWhatItIsGivenAndRefusesBadSizes) {
    const fs::path file =
        fs::temp_directory_path() / ("sb-png-" + std::to_string(std::random_device{}()) + ".png");
    std::vector<std::uint8_t> px(3 * 2 * 4);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<std::uint8_t>(i * 11);
    std::string error;
    ASSERT_TRUE(writePng(file, 3, 2, px, error)) << error;
    Picture p;
    ASSERT_TRUE(readPng(file, p));
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.rgba, px);
    fs::remove(file);
    EXPECT_FALSE(writePng(file, 4, 2, px, error));
    EXPECT_FALSE(writePng(file, 0, 0, {}, error));
}

} // namespace
} // namespace sb
