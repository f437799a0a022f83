/*
 * Draws a set of stage measures as an image with four stacked panels that share one column per
 * level. The measures are first folded into one record per level, which all four panels then read,
 * so a level's column means the same stages from top to bottom. Within each panel the grid goes
 * down first, then the bars, then any limit lines, because later drawing covers earlier drawing.
 * Bonus stages are counted but left out of every other figure. The image is written only as the
 * last step, so a failure to load fonts or an empty set of measures leaves no file behind.
 */
#include "PlayerChart.h"

#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace sb::bot {

namespace {

// The figures of one level. The -1 defaults mark "no figure", which the panels test with < 0.0 to
// tell an absent value from a real 0.
struct LevelFigures {
    int stages = 0; // non-bonus
    int bonus = 0;
    double fail = -1.0;              // mean naive fail rate, -1 with no non-bonus stage
    double minY = -1.0, meanY = 0.0; // px, over the non-bonus stages
    int underFloorY = 0;
    double minTime = -1.0; // s, over the moving non-bonus stages; -1 with none
    int underFloorTime = 0;
    int cheesy = 0; // non-bonus stages a cheese move wins
};

// Gathers the stages by level number. The map keeps the levels sorted, which the chart relies on
// to read its first and last level from the two ends.
std::map<int, LevelFigures> perLevel(const std::vector<PlayerMeasures>& all, const CurveLimits& limits) {
    std::map<int, LevelFigures> out;
    for (const PlayerMeasures& m : all) {
        // The entry is created before the bonus test, so a level of bonus stages only still gets
        // its column and its orange mark.
        LevelFigures& l = out[m.level];
        if (m.bonus) {
            ++l.bonus;
            continue;
        }
        ++l.stages;
        l.minY = l.minY < 0.0 ? m.windowY : std::min(l.minY, m.windowY);
        // Holds the sum until the loop below divides it by the number of stages.
        l.meanY += m.windowY;
        l.underFloorY += m.windowY < limits.floorY ? 1 : 0;
        if (m.moving) {
            l.minTime = l.minTime < 0.0 ? m.windowTime : std::min(l.minTime, m.windowTime);
            l.underFloorTime += m.windowTime < limits.floorTime ? 1 : 0;
        }
        l.cheesy += m.cheeseWins() ? 1 : 0;
    }
    for (auto& [level, l] : out) {
        if (l.stages > 0) l.meanY /= l.stages;
        // Taken from the same function the curve check uses, so the chart and the check agree on a
        // level's difficulty. It stays -1 for a level of bonus stages only.
        l.fail = levelDifficulty(all, level);
    }
    return out;
}

constexpr Rgb kInk{40, 40, 48}, kGrid{228, 228, 235}, kWorldA{52, 110, 190}, kWorldB{95, 150, 215},
    kMean{200, 40, 40}, kLimit{30, 150, 70}, kBreach{215, 50, 40}, kLight{175, 200, 235},
    kBonus{230, 160, 30}, kCheese{150, 90, 170};

std::string percent(double share) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f %%", share * 100.0);
    return b;
}

} // namespace

bool writePlayerChart(const std::vector<PlayerMeasures>& all, const std::filesystem::path& file,
                      std::string& error, const CurveLimits& limits) {
    const TextCache fonts(SANDBAG_FONT_DIR);
    if (!fonts.ok()) {
        error = fonts.error();
        return false;
    }
    const auto levels = perLevel(all, limits);
    if (levels.empty()) {
        error = "no stage measured";
        return false;
    }
    const int first = levels.begin()->first, last = levels.rbegin()->first;
    // Counts the whole range, not the measured levels: with only levels 3 and 7 there are 5
    // columns, and the three between stay empty.
    const int count = last - first + 1;
    // Columns share about 1100 px but stay between 4 and 30 px wide: 100 levels give 11 px each,
    // 20 levels would give 55 and are held to 30.
    const int cell = std::clamp(1100 / count, 4, 30);
    constexpr int kLeft = 150, kRight = 30, kTop = 86;
    constexpr int kFailH = 220, kYH = 150, kTimeH = 70, kCheeseH = 50, kGap = 34;
    const int width = std::max(kLeft + count * cell + kRight, 1180);
    const int failTop = kTop, yTop = failTop + kFailH + kGap, timeTop = yTop + kYH + kGap,
              cheeseTop = timeTop + kTimeH + kGap, axisY = cheeseTop + kCheeseH;
    const int height = axisY + 46;
    Canvas c(width, height);
    auto xOf = [&](int level) { return kLeft + (level - first) * cell; };
    const int barW = std::max(2, cell - (cell >= 8 ? 2 : 1));
    // A value on a panel: 0 at its bottom, `top` at its top (higher values drawn at the top).
    auto yIn = [](int panelTop, int h, double v, double top) {
        // Adding 0.5 rounds to the nearest pixel. In the fail panel, top 86 and height 220, a rate
        // of 0.25 is 55 px high and lands at y 251. Values beyond the scale are held at the
        // panel's edge.
        return panelTop + h - static_cast<int>(std::clamp(v / top, 0.0, 1.0) * h + 0.5);
    };
    auto dashed = [&](int x0, int x1, int y, Rgb col) {
        // Dashes of 4 px with gaps of 4 px; the last one is cut so that it does not run past x1.
        for (int x = x0; x < x1; x += 8)
            c.rect(x, y, std::min(4, x1 - x), 2, col);
    };
    // Draws the title, grid and base line of a panel. Call it before the panel's bars, or the grid
    // lines would run across them.
    auto panel = [&](int top, int h, const char* title,
                     const std::vector<std::pair<double, std::string>>& ticks, double scale) {
        c.text(fonts, title, kLeft, top - 20, 12, kInk, false, true);
        for (const auto& [v, label] : ticks) {
            const int y = yIn(top, h, v, scale);
            c.rect(kLeft, y, count * cell, 1, kGrid);
            c.text(fonts, label, kLeft - 6, y - 7, 11, kInk, true);
        }
        c.rect(kLeft, top + h, count * cell, 1, kInk);
    };

    c.text(fonts, "How the stages feel to a player, per level (simulated player, docs/player.json)", kLeft,
           10, 18, kInk, false, true);
    c.text(fonts,
           "bars: one per level, worlds of " + std::to_string(limits.worldLevels) +
               " levels in alternating blue (orange: a level of bonus stages only); red lines: the mean per "
               "five levels",
           kLeft, 38, 11, kInk);
    c.text(fonts, "green dashes: the curve's limits; red bars: a level with a stage beyond a limit", kLeft,
           54, 11, kInk);

    // Naive fail rate.
    panel(failTop, kFailH, "naive player's fail rate (random cuts until the cuts run out), non-bonus stages",
          {{0.0, "0 %"}, {0.25, "25 %"}, {0.5, "50 %"}, {0.75, "75 %"}, {1.0, "100 %"}}, 1.0);
    for (const auto& [level, l] : levels) {
        // Levels start at 1, so the subtraction puts levels 1 to 20 in the first world and 21 to
        // 40 in the second when a world has 20 levels.
        const Rgb world = ((level - 1) / limits.worldLevels) % 2 == 0 ? kWorldA : kWorldB;
        if (l.fail < 0.0) {
            if (l.bonus > 0) c.rect(xOf(level), failTop + kFailH - 4, barW, 4, kBonus);
            continue;
        }
        const int top = yIn(failTop, kFailH, l.fail, 1.0);
        c.rect(xOf(level), top, barW, failTop + kFailH - top, world);
    }
    // Groups of five are counted from the first level shown, so they match the groups of the curve
    // check only when that level starts such a group. Levels without a fail rate are left out of
    // the mean.
    for (int g = first; g <= last; g += 5) {
        double sum = 0.0;
        int n = 0;
        for (int l = g; l < g + 5 && l <= last; ++l)
            if (auto it = levels.find(l); it != levels.end() && it->second.fail >= 0.0) {
                sum += it->second.fail;
                ++n;
            }
        if (n == 0) continue;
        const int x1 = xOf(std::min(g + 5, last + 1));
        c.rect(xOf(g), yIn(failTop, kFailH, sum / n, 1.0) - 1, x1 - xOf(g), 2, kMean);
        // The label needs five columns to be at least 34 px wide, so it appears from a cell of 7
        // px on; narrower groups would run their labels together.
        if (cell * 5 >= 34)
            c.text(fonts, percent(sum / n), xOf(g), yIn(failTop, kFailH, sum / n, 1.0) - 15, 10, kMean);
    }
    // These two limits concern level 1 and levels 1-5 only, so they are drawn over those columns
    // and left out when the chart starts later.
    if (first <= 1) {
        dashed(xOf(1), xOf(2), yIn(failTop, kFailH, limits.firstFailRate, 1.0), kLimit);
        dashed(xOf(1), xOf(std::min(6, last + 1)), yIn(failTop, kFailH, limits.startFailRate, 1.0), kLimit);
    }

    // Window in y.
    constexpr double kTopY = 150.0;
    panel(yTop, kYH, "most forgiving window in y, px: light bar the level's mean, dark its least stage",
          {{0.0, "0 px"}, {50.0, "50 px"}, {100.0, "100 px"}, {150.0, "150+ px"}}, kTopY);
    for (const auto& [level, l] : levels) {
        if (l.stages == 0) continue;
        // The least window is never above the mean, so the dark bar drawn second covers only the
        // lower part of the light one.
        const int mean = yIn(yTop, kYH, l.meanY, kTopY), least = yIn(yTop, kYH, l.minY, kTopY);
        c.rect(xOf(level), mean, barW, yTop + kYH - mean, kLight);
        c.rect(xOf(level), least, barW, yTop + kYH - least, l.underFloorY > 0 ? kBreach : kWorldA);
    }
    dashed(kLeft, kLeft + count * cell, yIn(yTop, kYH, limits.floorY, kTopY), kLimit);

    // Window in time.
    constexpr double kTopTime = 2.0;
    panel(timeTop, kTimeH, "window in time on moving stages, s: the level's least",
          {{0.0, "0 s"}, {1.0, "1 s"}, {2.0, "2+ s"}}, kTopTime);
    for (const auto& [level, l] : levels) {
        if (l.minTime < 0.0) continue;
        const int top = yIn(timeTop, kTimeH, l.minTime, kTopTime);
        // At least 2 px high, so that a window of 0 s still shows as a sliver and differs from a
        // level without moving stages, which has no bar.
        c.rect(xOf(level), std::min(top, timeTop + kTimeH - 2), barW, std::max(2, timeTop + kTimeH - top),
               l.underFloorTime > 0 ? kBreach : kWorldA);
    }
    dashed(kLeft, kLeft + count * cell, yIn(timeTop, kTimeH, limits.floorTime, kTopTime), kLimit);

    // Cheese.
    const std::string cheeseTitle = "share of the level's stages a fixed cheese move wins (red from level " +
                                    std::to_string(limits.cheeseFrom) + ", where at most " +
                                    percent(limits.cheeseShare) + " of the stages may be)";
    panel(cheeseTop, kCheeseH, cheeseTitle.c_str(), {{0.0, "0"}, {1.0, "all"}}, 1.0);
    for (const auto& [level, l] : levels) {
        if (l.stages == 0 || l.cheesy == 0) continue;
        // One cheesy stage out of four gives 0.25, a bar of 13 px in the 50 px panel.
        const int top = yIn(cheeseTop, kCheeseH, static_cast<double>(l.cheesy) / l.stages, 1.0);
        c.rect(xOf(level), top, barW, cheeseTop + kCheeseH - top,
               level >= limits.cheeseFrom ? kBreach : kCheese);
    }

    // Levels and worlds.
    const int every = cell >= 14 ? 1 : cell >= 6 ? 5 : 10;
    for (int level = first; level <= last; ++level) {
        if (level % every == 0 || level == first)
            c.text(fonts, std::to_string(level), xOf(level), axisY + 4, 10, kInk);
        // True at the first level of a world, such as 1, 21 and 41 with worlds of 20 levels. A
        // chart that starts inside a world shows no name for that world.
        if ((level - 1) % limits.worldLevels == 0) {
            for (int top : {failTop, yTop, timeTop, cheeseTop})
                c.rect(xOf(level) - 1, top, 1, axisY - top, kInk);
            c.text(fonts, "world " + std::to_string((level - 1) / limits.worldLevels + 1), xOf(level) + 2,
                   axisY + 20, 11, kInk, false, true);
        }
    }
    c.text(fonts, "level", kLeft - 6, axisY + 4, 11, kInk, true);
    return c.write(file, error);
}

} // namespace sb::bot
