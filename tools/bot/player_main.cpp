// player: the simulated player's measures of every stage (or of one level, or of a sample), stage
// by stage on all cores; the figures do not depend on the number of workers.
//
//   player [--level N [--stage K] | --sample K [--seed S]] [--jobs N] [--report FILE.json]
//          [--chart FILE.png] [--content DIR]
//   player --from MEASURES.json --chart FILE.png
//
// One line per stage (the most forgiving winning windows, the distinct winning ideas, the naive
// player's fails, the cheese moves that win), then the totals. --report keeps the figures with a
// digest of the content (docs/player.json, which tests/curve holds to the curve's rules); --chart
// draws them per level (docs/difficulty.png); --from draws stored figures without playing.
// --sample measures every world's first stage and K more stages drawn with the seed S (1).

#include "Bot.h"
#include "Player.h"
#include "PlayerChart.h"
#include "Report.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using namespace sb::bot;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    int level = 0, stage = 0;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    fs::path report, chart, from;
    fs::path content = SANDBAG_DEFAULT_CONTENT_DIR;
    int sample = -1;
    unsigned seed = 1;
    const char* const usage = "usage: player [--level N [--stage K] | --sample K [--seed S]] [--jobs N] "
                              "[--report FILE.json] [--chart FILE.png] [--content DIR]\n"
                              "       player --from MEASURES.json --chart FILE.png\n";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--level" && hasValue) {
            level = std::atoi(argv[++i]);
        } else if (a == "--stage" && hasValue) {
            stage = std::atoi(argv[++i]);
        } else if (a == "--jobs" && hasValue) {
            jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--report" && hasValue) {
            report = argv[++i];
        } else if (a == "--content" && hasValue) {
            content = argv[++i];
        } else if (a == "--chart" && hasValue) {
            chart = argv[++i];
        } else if (a == "--from" && hasValue) {
            from = argv[++i];
        } else if (a == "--sample" && hasValue) {
            sample = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--seed" && hasValue) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    if (!from.empty()) {
        std::ifstream in(from, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string digest, error;
        std::vector<PlayerMeasures> stored;
        if (chart.empty() || level > 0 || sample >= 0 || !report.empty()) {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
        if (!in || !parseMeasures(text, digest, stored, error)) {
            std::fprintf(stderr, "player: %s: %s\n", from.string().c_str(),
                         in ? error.c_str() : "cannot read");
            return 1;
        }
        if (!writePlayerChart(stored, chart, error)) {
            std::fprintf(stderr, "player: %s: %s\n", chart.string().c_str(), error.c_str());
            return 1;
        }
        std::printf("player: chart of %zu stages written to %s\n", stored.size(), chart.string().c_str());
        return 0;
    }
    const auto began = std::chrono::steady_clock::now();
    std::vector<StageInfo> stages;
    for (int l = level > 0 ? level : 1; !stagesOfLevel(content, l).empty() && (level <= 0 || l == level); ++l)
        for (const StageInfo& st : stagesOfLevel(content, l))
            if ((stage <= 0 || st.index + 1 == stage) && st.path != "stages/plain") stages.push_back(st);
    if (sample >= 0) {
        if (level > 0) {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
        stages = sampleStages(stages, static_cast<std::size_t>(sample), seed);
    }
    if (stages.empty()) {
        std::fprintf(stderr, "player: no such level or stage\n");
        return 2;
    }
    // The order of the results is the order of the stages whatever worker measured them.
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(stages.size())));
    const std::vector<PlayerMeasures> out = measureStages(content, stages, n);
    int trials = 0, cheesy = 0;
    for (const PlayerMeasures& m : out) {
        std::printf("%s\n", measuresLine(m).c_str());
        trials += m.trials;
        cheesy += m.cheeseWins() ? 1 : 0;
    }
    std::printf("player: %zu stages, %d won by a cheese move; %d trials in %.1f s on %u workers\n",
                out.size(), cheesy, trials,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), n);
    // The curve's rules, over the stages measured (whole-game rules only mean something for a
    // whole run); the content checker applies them to the stored figures.
    const auto breaches = checkPlayerCurve(out);
    for (const CurveBreach& b : breaches)
        std::printf("curve: FAIL %s: %s: %s\n", b.rule.c_str(), b.where.c_str(), b.figures.c_str());
    std::printf("curve: %zu breaches\n", breaches.size());
    if (!report.empty()) {
        const fs::path temp = report.string() + ".tmp";
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << measuresText(contentDigest(content), out);
        f.close();
        std::error_code ec;
        if (!f || (fs::rename(temp, report, ec), ec)) {
            std::fprintf(stderr, "player: cannot write %s\n", report.string().c_str());
            return 1;
        }
        std::printf("player: measures written to %s\n", report.string().c_str());
    }
    if (!chart.empty()) {
        std::string error;
        if (!writePlayerChart(out, chart, error)) {
            std::fprintf(stderr, "player: %s: %s\n", chart.string().c_str(), error.c_str());
            return 1;
        }
        std::printf("player: chart written to %s\n", chart.string().c_str());
    }
    return 0;
}
