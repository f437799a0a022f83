#include "platform/render/TextCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

const char* kFonts = "/usr/share/fonts/truetype/dejavu/";

long ink(const sb::TextCache::Bitmap& b) {
    return std::accumulate(b.alpha.begin(), b.alpha.end(), 0L);
}

} // namespace

TEST(TextCache, RasterisesLabelsWithoutAContext) {
    sb::TextCache text(kFonts);
    ASSERT_TRUE(text.ok()) << text.error();
    const auto a = text.rasterise("STORE", "DejaVuSans-Bold", 30);
    ASSERT_GT(a.width, 60);
    // One em of 30 px: the line is a little taller (ascent plus descent), never shorter.
    EXPECT_GE(a.height, 30);
    EXPECT_LE(a.height, 40);
    EXPECT_EQ(a.alpha.size(), static_cast<std::size_t>(a.width * a.height));
    EXPECT_GT(ink(a), 0);

    // Bold is wider and darker than regular; twice the size is about twice as wide.
    const auto regular = text.rasterise("STORE", "DejaVuSans", 30);
    EXPECT_LT(regular.width, a.width);
    EXPECT_LT(ink(regular), ink(a));
    const auto big = text.rasterise("STORE", "DejaVuSans-Bold", 60);
    EXPECT_NEAR(static_cast<double>(big.width) / a.width, 2.0, 0.1);
    // Spaces advance without ink.
    const auto spaced = text.rasterise("ST  ORE", "DejaVuSans-Bold", 30);
    EXPECT_GT(spaced.width, a.width);
    EXPECT_NEAR(static_cast<double>(ink(spaced)) / static_cast<double>(ink(a)), 1.0, 0.02);
}

TEST(TextCache, TakesUtf8AndSurvivesMalformedText) {
    sb::TextCache text(kFonts);
    ASSERT_TRUE(text.ok());
    // Two-byte and three-byte characters are one glyph each, not two or three.
    EXPECT_NEAR(text.rasterise("Ü", "DejaVuSans", 40).width, text.rasterise("U", "DejaVuSans", 40).width, 1);
    EXPECT_GT(ink(text.rasterise("€ 5", "DejaVuSans", 40)), 0);
    for (const char* bad : {"\xff", "a\xc3", "\xe2\x82", "\xf0\x9f\x98", "\x80\x80x"}) {
        const auto b = text.rasterise(bad, "DejaVuSans", 20);
        EXPECT_EQ(b.alpha.size(), static_cast<std::size_t>(b.width * b.height)) << bad;
    }
    EXPECT_TRUE(text.rasterise("", "DejaVuSans", 20).alpha.empty());
    EXPECT_TRUE(text.rasterise("x", "DejaVuSans", 0).alpha.empty());
}

TEST(TextCache, AMissingFontFolderIsAClearError) {
    sb::TextCache text("/nonexistent/fonts");
    EXPECT_FALSE(text.ok());
    EXPECT_NE(text.error().find("DejaVuSans"), std::string::npos) << text.error();
    EXPECT_EQ(text.get("x", "DejaVuSans", 20, 0), nullptr);
}
