#include "look/Skins.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

using namespace sb;
using namespace sb::look;

namespace {

// Each world of 20 levels has a place of its own; beyond the tenth world the records repeat, the
// places do not: each round of ten worlds starts one theme further on, while the levels of a
// world keep sharing theirs.
TEST(Theme, EachWorldHasItsPlaceAndEachRoundOfTenWorldsMovesThemOn) {
    const struct {
        int level;
        Backdrop backdrop;
    } cases[] = {
        {1, Backdrop::Meadow},    {20, Backdrop::Meadow}, {21, Backdrop::Dunes},    {41, Backdrop::Beach},
        {61, Backdrop::Forest},   {81, Backdrop::Snow},   {101, Backdrop::Canyon},  {121, Backdrop::Jungle},
        {141, Backdrop::Blossom}, {161, Backdrop::Night}, {181, Backdrop::Volcano}, {200, Backdrop::Volcano},
        {201, Backdrop::Dunes},   {220, Backdrop::Dunes}, {221, Backdrop::Beach},   {381, Backdrop::Meadow},
        {401, Backdrop::Beach},   {0, Backdrop::Meadow},  {-4, Backdrop::Meadow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(themeForLevel(c.level).backdrop, c.backdrop) << "level " << c.level;
    std::set<Backdrop> places;
    for (int level = 1; level <= 200; level += 20)
        places.insert(themeForLevel(level).backdrop);
    EXPECT_EQ(places.size(), static_cast<std::size_t>(kThemeCount)) << "two worlds share a place";
    for (int level = 2; level <= 2000; ++level) {
        if (level > 200) {
            EXPECT_NE(themeForLevel(level).backdrop, themeForLevel(level - 200).backdrop)
                << "level " << level;
        }
        if ((level - 1) % 20 != 0) {
            EXPECT_EQ(themeForLevel(level).backdrop, themeForLevel(level - 1).backdrop) << "level " << level;
        }
    }
}

double linear(float c) {
    const double v = c;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(Color c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(Color a, Color b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// CIE L*a*b* (D65) of a colour, for a colour difference as the eye sees it.
std::array<double, 3> lab(Color c) {
    const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double difference(Color a, Color b) {
    const auto p = lab(a), q = lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Every place reads with every skin: each sand skin (plain sand and the store's eight) has a
// grain colour that stands out from both ends of the sky its stream falls through (a colour
// difference of 20 or more), and the HUD's dark labels over the ground read at 4.5:1.
TEST(Theme, EverySandSkinShowsAgainstEachSkyAndTheHudReadsOnEachGround) {
    const Color label = Color::rgb(0x263238);
    const int skins[] = {0, 100, 101, 102, 103, 104, 105, 106, 107};
    for (int i = 0; i < kThemeCount; ++i) {
        const Theme& th = theme(i);
        SCOPED_TRACE("theme " + std::to_string(i));
        EXPECT_GE(contrast(label, th.ground), 4.5);
        for (int skin : skins) {
            double best = 0.0;
            for (const Color& grain : sandPalette(skin).grains)
                best =
                    std::max(best, std::min(difference(grain, th.skyTop), difference(grain, th.skyBottom)));
            EXPECT_GE(best, 20.0) << "sand skin " << skin << " is lost in the sky";
        }
    }
}

} // namespace
