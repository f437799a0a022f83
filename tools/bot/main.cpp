// bot: searches cut plans for stages and writes the winning ones as scripts for
// `sandbag --headless --scene Main --ads nofill --level N --script FILE`.
//
//   bot [--level N [--stage K]] [--out DIR] [--budget SECONDS] [--winners] [--jobs N]
//                                                                  search (all levels by default);
//                                                                  --winners lists every winning plan
//                                                                  and the five nearest misses;
//                                                                  levels are searched on N threads
//                                                                  (default: one per core), each
//                                                                  level's runs in order on one, so
//                                                                  the results do not depend on N
//   bot --play FILE [--level N --stage K]                         replay a stored script
//
// Every search ends with the figures of the difficulty curve: the share of the cut plans tried
// that win each stage, how often templates and winning cuts repeat, and the curve's rules, each
// "pass" or "FAIL"; --curve FILE.png draws the shares (docs/difficulty.png is the simulated player's
// picture);
// --report FILE.json keeps every slot's figures with a digest of the content searched
// (docs/difficulty.json, which the tests hold to the curve's rules).
//
// Stages are counted from 1, as in the script names levelN_stageK_win.jsonl.

#include "Bot.h"
#include "Curve.h"
#include "Report.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

using namespace sb;
using namespace sb::bot;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Winning first, then the fewest candies left, then cuts to spare, then the fill above the
// requirement (the nearest miss among losing plans).
bool better(const Outcome& a, const Outcome& b) {
    if (a.won != b.won) return a.won;
    // On a bonus stage the kept plan must show that every candy can be reached.
    if (a.won && a.candiesLeft != b.candiesLeft) return a.candiesLeft < b.candiesLeft;
    if (a.won && a.spare != b.spare) return a.spare > b.spare;
    return a.fill - a.required > b.fill - b.required;
}

std::vector<Plan> grid(const std::vector<Prep>& preps, bool wide) {
    const float heights[] = {2.02f, 2.1f, 2.2f, 2.3f, 2.4f, 2.6f, 2.8f, 3.0f, 3.3f, 3.6f, 3.9f};
    std::vector<float> depths{2.1f};
    std::vector<double> delays{0.1};
    if (wide) {
        depths = {1.9f, 1.6f};
        delays = {0.1, 0.6};
    }
    std::vector<Plan> out;
    for (const Prep& prep : preps)
        for (auto side : {Plan::Side::Right, Plan::Side::Left, Plan::Side::Both})
            for (float y : heights)
                for (float depth : depths)
                    for (double delay : delays)
                        for (float speed : {6.f, 15.f}) {
                            // A round over the bag at the slow speed takes long; the slow
                            // drag is tried for the straight stab only unless searching wide.
                            if (!wide && side != Plan::Side::Right && speed < 10.f) continue;
                            if (!wide && side == Plan::Side::Right && speed > 10.f) continue;
                            Plan p;
                            p.side = side;
                            p.y = y;
                            p.depth = depth;
                            p.delay = delay;
                            p.speed = speed;
                            p.prep = prep;
                            out.push_back(p);
                        }
    return out;
}

struct Totals {
    int searched = 0, won = 0, scripted = 0, skipped = 0, carelessLoses = 0, trials = 0;
    int bypassed = 0;         // stages with a prep that some plan wins without it
    int candiesLeft = 0;      // stages whose kept plan leaves a candy standing
    std::map<int, int> spare; // cuts to spare of the kept plan: stages

    void add(const Totals& o) {
        searched += o.searched;
        won += o.won;
        scripted += o.scripted;
        skipped += o.skipped;
        carelessLoses += o.carelessLoses;
        trials += o.trials;
        bypassed += o.bypassed;
        candiesLeft += o.candiesLeft;
        for (const auto& [cuts, stages] : o.spare)
            spare[cuts] += stages;
    }
};

// printf into a level's report, which is printed whole once the level is done.
void appendf(std::string& out, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

std::string spareText(const std::map<int, int>& spare) {
    std::string out;
    for (const auto& [cuts, stages] : spare)
        out += (out.empty() ? "" : ", ") + std::to_string(cuts) + ": " + std::to_string(stages);
    return out.empty() ? "none" : out;
}

std::string fillText(const Outcome& o) {
    char b[64];
    std::snprintf(b, sizeof b, "%.1f/%.0f %%", static_cast<double>(o.fill), static_cast<double>(o.required));
    return b;
}

// Each bucket's fill, for a stage with more than one.
std::string fillsText(const Outcome& o) {
    if (o.fills.size() < 2) return "";
    std::string out = " (";
    char b[32];
    for (std::size_t i = 0; i < o.fills.size(); ++i) {
        std::snprintf(b, sizeof b, "%s%.1f", i ? ", " : "", static_cast<double>(o.fills[i]));
        out += b;
    }
    return out + ")";
}

// Searches the stages of one level in order (each stage's script leads to the next); false when
// the level does not exist.
bool searchLevel(const fs::path& content, int level, int onlyStage, const fs::path& outDir, double budget,
                 bool listWinners, Totals& tot, std::string& log, std::vector<StageRecord>& records) {
    {
        const auto stages = stagesOfLevel(content, level);
        if (stages.empty()) return false;
        std::vector<ScriptStep> prefix;
        double start = 0.6;
        bool chained = true; // the stages before this one were won and scripted
        for (const StageInfo& st : stages) {
            const bool wanted = onlyStage <= 0 || st.index + 1 == onlyStage;
            StageRecord record;
            record.level = level;
            record.stage = st.index;
            record.templ = st.path;
            record.bonus = st.bonus;
            record.mechanics = mechanicsOf(content, st.path);
            if (st.path == "stages/plain") {
                if (wanted) {
                    records.push_back(record);
                    appendf(log, "level %d stage %d (plain): skipped, placeholder\n", level, st.index + 1);
                    ++tot.skipped;
                }
                chained = false;
                continue;
            }
            const bool isolate = !chained;
            if (isolate) start = 1.1;
            // A stage after the wanted one needs nothing; one before it is still searched to
            // build the script that leads there.
            if (onlyStage > 0 && st.index + 1 > onlyStage) break;
            const auto t0 = Clock::now();
            const auto preps = prepsOf(level, st.index, prefix, start, isolate);
            std::vector<std::pair<Outcome, Plan>> results;
            int trials = 0;
            for (bool wide : {false, true}) {
                for (const Plan& plan : grid(preps, wide)) {
                    if (secondsSince(t0) > budget) break;
                    const Outcome o = runTrial(level, st.index, prefix, start, isolate, &plan, 10.0);
                    ++trials;
                    results.push_back({o, plan});
                }
                if (std::any_of(results.begin(), results.end(), [](const auto& r) { return r.first.won; }))
                    break;
            }
            std::stable_sort(results.begin(), results.end(),
                             [](const auto& a, const auto& b) { return better(a.first, b.first); });
            // The winners and the five nearest misses.
            const auto winners =
                std::count_if(results.begin(), results.end(), [](const auto& r) { return r.first.won; });
            if (listWinners && wanted)
                for (std::size_t i = 0; i < results.size(); ++i)
                    if (const auto& [o, plan] = results[i]; i < static_cast<std::size_t>(winners) + 5)
                        appendf(log, "  %s: %s | cuts to spare %d/%d | fill %s\n", o.won ? "wins" : "misses",
                                plan.describe().c_str(), o.spare, o.budget,
                                (fillText(o) + fillsText(o)).c_str());
            // The best plan whose written script, read back, wins again.
            const std::pair<Outcome, Plan>* best = nullptr;
            std::vector<ScriptStep> script;
            Outcome replay;
            for (std::size_t i = 0; i < results.size() && i < 8 && results[i].first.won; ++i) {
                std::vector<ScriptStep> steps;
                runTrial(level, st.index, prefix, start, isolate, &results[i].second, 10.0, &steps);
                std::string error;
                auto read = parseScript(scriptText(steps), "bot", error);
                if (!read) continue;
                const Outcome o = isolate ? runTrial(level, st.index, *read, start, true, nullptr, 10.0)
                                          : playScript(level, st.index, *read, 10.0);
                if (!o.won) continue;
                best = &results[i];
                script = *read;
                replay = o;
                break;
            }
            // How narrow the win is: how many of the plans tried win (above), and whether the
            // stage's boards, shelves or cubes can be left alone.
            const bool hasPrep = preps.size() > 1;
            const bool bypass = hasPrep && std::any_of(results.begin(), results.end(), [](const auto& r) {
                                    return r.first.won && r.second.prep.kind == Prep::Kind::None;
                                });
            Plan careless;
            careless.depth = 1.9f;
            careless.y = 3.9f;
            careless.extraStabs = {3.9f, 3.9f};
            const Outcome c = runTrial(level, st.index, prefix, start, isolate, &careless, 10.0);
            ++trials;
            tot.trials += trials;
            if (wanted) {
                record.searched = true;
                record.won = best != nullptr;
                record.carelessLoses = !c.won;
                record.winners = static_cast<int>(winners);
                record.tried = static_cast<int>(results.size());
                record.candies = replay.candies;
                record.candiesLeft = replay.candiesLeft;
                for (const auto& [o, plan] : results)
                    if (o.won) {
                        Plan cut = plan;
                        cut.prep = Prep{};
                        record.winningCuts.push_back(cut.describe());
                    }
                records.push_back(record);
                ++tot.searched;
                tot.won += best ? 1 : 0;
                tot.carelessLoses += c.won ? 0 : 1;
                const std::string name = fs::path(st.path).filename().string();
                tot.bypassed += bypass ? 1 : 0;
                if (best) {
                    ++tot.spare[replay.spare];
                    std::string candies;
                    if (replay.candies > 0) {
                        candies = " | candies knocked " +
                                  std::to_string(replay.candies - replay.candiesLeft) + "/" +
                                  std::to_string(replay.candies);
                        tot.candiesLeft += replay.candiesLeft > 0 ? 1 : 0;
                    }
                    appendf(log,
                            "level %d stage %d (%s): won yes | %s | cuts to spare %d/%d | fill %s%s | "
                            "winning plans %d/%d%s | careless loses %s | %d trials, %.1f s%s\n",
                            level, st.index + 1, name.c_str(), best->second.describe().c_str(), replay.spare,
                            replay.budget, fillText(replay).c_str(), candies.c_str(),
                            static_cast<int>(winners), static_cast<int>(results.size()),
                            !hasPrep ? ""
                            : bypass ? " | won without its prep yes"
                                     : " | won without its prep no",
                            c.won ? "no" : "yes", trials, secondsSince(t0),
                            isolate ? " | no script (an earlier stage is not won)" : "");
                } else {
                    const Outcome& o = results.empty() ? c : results.front().first;
                    appendf(log,
                            "level %d stage %d (%s): won no | best fill %s | careless loses %s | %d trials, "
                            "%.1f s\n",
                            level, st.index + 1, name.c_str(), fillText(o).c_str(), c.won ? "no" : "yes",
                            trials, secondsSince(t0));
                }
            }
            if (best && !isolate) {
                if (wanted && !outDir.empty()) {
                    fs::create_directories(outDir);
                    const fs::path file = outDir / ("level" + std::to_string(level) + "_stage" +
                                                    std::to_string(st.index + 1) + "_win.jsonl");
                    std::ofstream f(file);
                    f << "# Level " << level << ", stage " << st.index + 1 << " (" << st.path
                      << "), written by "
                      << "tools/bot: " << best->second.describe() << ". Won at " << replay.wonAt << " s.\n"
                      << "# sandbag --headless --scene Main --ads nofill --level " << level << " --seconds "
                      << static_cast<int>(replay.wonAt + 2.0) << " --script " << file.filename().string()
                      << "\n"
                      << scriptText(script);
                    ++tot.scripted;
                }
                // The next stage's run: this one's script, then Continue on the panel.
                prefix = script;
                ScriptStep press;
                press.kind = ScriptStep::Kind::Press;
                press.target = "UICanvas/CompletedFinishPanel/Card/ContinueButton";
                press.at = std::floor((replay.wonAt + 0.5) * 60.0 + 0.5) / 60.0 + 0.5 / 60.0;
                prefix.push_back(press);
                start = press.at + 0.6;
            } else {
                chained = false;
            }
        }
    }
    return true;
}

int search(const fs::path& content, int onlyLevel, int onlyStage, const fs::path& outDir, double budget,
           bool listWinners, unsigned jobs, const fs::path& curveFile, const fs::path& reportFile) {
    const auto began = Clock::now();
    std::vector<int> levels;
    if (onlyLevel > 0) {
        levels.push_back(onlyLevel);
    } else {
        for (int level = 1; !stagesOfLevel(content, level).empty(); ++level)
            levels.push_back(level);
    }
    // Each level on one thread, with its own games; the reports are printed in level order.
    std::vector<Totals> totals(levels.size());
    std::vector<std::string> logs(levels.size());
    std::vector<std::vector<StageRecord>> records(levels.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < levels.size(); i = next++)
            searchLevel(content, levels[i], onlyStage, outDir, budget, listWinners, totals[i], logs[i],
                        records[i]);
    };
    std::vector<std::thread> threads;
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(levels.size())));
    for (unsigned i = 1; i < n; ++i)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    Totals tot;
    std::vector<StageRecord> stages;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        std::fputs(logs[i].c_str(), stdout);
        tot.add(totals[i]);
        stages.insert(stages.end(), records[i].begin(), records[i].end());
    }
    std::printf("bot: %d stages searched, %d won, %d scripts written, %d placeholders skipped, careless plan "
                "lost %d of %d; cuts to spare (cuts: stages) %s; won without their prep %d; candies left "
                "standing on %d; %d trials in %.1f s\n",
                tot.searched, tot.won, tot.scripted, tot.skipped, tot.carelessLoses, tot.searched,
                spareText(tot.spare).c_str(), tot.bypassed, tot.candiesLeft, tot.trials, secondsSince(began));
    std::printf("bot: %u threads\n", n);
    if (!stages.empty()) {
        std::printf("bot: %s\n", templateReuseText(stages).c_str());
        std::printf("bot: cuts that win the most stages (bonus aside):\n%s", planWinsText(stages).c_str());
        int passed = 0;
        const auto rules = checkCurve(stages);
        for (const RuleResult& r : rules) {
            std::printf("curve: %s: %s (%s)\n", r.pass ? "pass" : "FAIL", r.rule.c_str(), r.detail.c_str());
            passed += r.pass ? 1 : 0;
        }
        std::printf("curve: %d of %zu rules pass\n", passed, rules.size());
    }
    if (!curveFile.empty()) {
        std::string error;
        if (!writeCurvePng(stages, curveFile, error)) {
            std::fprintf(stderr, "bot: %s\n", error.c_str());
            return 1;
        }
        std::printf("bot: difficulty picture written to %s\n", curveFile.string().c_str());
    }
    if (!reportFile.empty()) {
        Report report;
        report.contentDigest = contentDigest(content);
        report.stages = stages;
        const fs::path temp = reportFile.string() + ".tmp";
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << reportText(report);
        f.close();
        std::error_code ec;
        if (!f || (fs::rename(temp, reportFile, ec), ec)) {
            std::fprintf(stderr, "bot: cannot write %s\n", reportFile.string().c_str());
            return 1;
        }
        std::printf("bot: report written to %s\n", reportFile.string().c_str());
    }
    return tot.won == tot.searched && tot.candiesLeft == 0 ? 0 : 1;
}

int play(const fs::path& file, int level, int stage) {
    const std::string name = file.filename().string();
    int fromName[2] = {0, 0};
    if (level <= 0 && std::sscanf(name.c_str(), "level%d_stage%d", &fromName[0], &fromName[1]) == 2) {
        level = fromName[0];
        stage = fromName[1];
    }
    if (level <= 0 || stage <= 0) {
        std::fprintf(stderr, "bot: give --level and --stage for %s\n", name.c_str());
        return 2;
    }
    std::string error;
    auto steps = loadScript(file, error);
    if (!steps) {
        std::fprintf(stderr, "bot: %s\n", error.c_str());
        return 2;
    }
    const Outcome o = playScript(level, stage - 1, *steps, 10.0);
    std::printf("level %d stage %d: %s, fill %s, cuts to spare %d/%d\n", level, stage, o.won ? "won" : "lost",
                fillText(o).c_str(), o.spare, o.budget);
    return o.won ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    int level = 0, stage = 0;
    double budget = 60.0;
    bool winners = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    fs::path out, playFile, curve, report;
    fs::path content = SANDBAG_DEFAULT_CONTENT_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--level" && hasValue) {
            level = std::atoi(argv[++i]);
        } else if (a == "--stage" && hasValue) {
            stage = std::atoi(argv[++i]);
        } else if (a == "--out" && hasValue) {
            out = argv[++i];
        } else if (a == "--budget" && hasValue) {
            budget = std::atof(argv[++i]);
        } else if (a == "--jobs" && hasValue) {
            jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--curve" && hasValue) {
            curve = argv[++i];
        } else if (a == "--report" && hasValue) {
            report = argv[++i];
        } else if (a == "--winners") {
            winners = true;
        } else if (a == "--play" && hasValue) {
            playFile = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: bot [--level N [--stage K]] [--out DIR] [--budget SECONDS] [--winners] [--jobs N]\n"
                "           [--curve FILE.png] [--report FILE.json]\n"
                "       bot --play FILE [--level N --stage K]\n");
            return 2;
        }
    }
    if (!playFile.empty()) return play(playFile, level, stage);
    return search(content, level, stage, out, budget, winners, jobs, curve, report);
}
