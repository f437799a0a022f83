// levelgen: proposes stages for a world from its own stages, measures them with the simulated
// player and writes those that hit the target as ordinary stage templates.
//
//   levelgen --out DIR [--world N] [--seed S] [--candidates N] [--keep K] [--jobs N]
//            [--fail MIN:MAX] [--min-window-y PX] [--min-window-time S] [--allow-cheese]
//            [--record LEVEL] [--prefix NAME] [--add-prop props/NAME]... [--content DIR]
//            [--into-content]

#include "Generator.h"
#include "Player.h"
#include "WatchWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using namespace sb::levelgen;

namespace {

// Printed after a bad argument, and alone when neither --watch nor --out is given.
const char* kUsage =
    "usage: levelgen --out DIR [--world N] [--seed S] [--candidates N] [--keep K] [--jobs N]\n"
    "                [--fail MIN:MAX] [--min-window-y PX] [--min-window-time S] [--allow-cheese]\n"
    "                [--record LEVEL] [--prefix NAME] [--add-prop props/NAME]... [--content DIR]\n"
    "                [--into-content]\n"
    "       levelgen --watch STAGE.json [--level N] [--stabs K] [--no-window] [--once] [--shot FILE.png]\n"
    "                [target flags]\n"
    "       levelgen --out DIR --fill LEVELS [--world [A-]N] [--stages A[:B]] [--stabs K]\n"
    "                [--fail-ramp A:B] [--band W] [--per-round N] [--bonus stages/NAME[:Kind]]...\n"
    "                [--bonus-every N] [--max-rise R] [--previous-fail F] [--no-bot]\n"
    "                [target and shared flags]\n";

// The whole text must be a number: "0.5" passes, while "0.5x" and the empty string do not. `out`
// is overwritten even on false, so a caller must not go on with it then.
bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// Accepts whole numbers from `min` to 2147483647, so callers can cast the result to int without
// loss. Text too large for strtoll is clamped to its maximum, which lies above that limit and is
// refused as well.
bool whole(const char* text, long long min, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && out >= min && out <= 0x7fffffff;
}

// What the window shows beside the stage: the verdict first, then the measures.
std::vector<std::string> watchLines(const Candidate& c, const std::filesystem::path& file, int level,
                                    int stabs) {
    const sb::bot::PlayerMeasures& m = c.measures;
    char b[256];
    // The verdict has to come first, since the window draws the first line large and in the colour
    // of the outcome.
    std::vector<std::string> out{c.why};
    out.push_back(file.filename().string() + ", played as level " + std::to_string(level) + " with " +
                  std::to_string(stabs) + " cuts");
    std::snprintf(b, sizeof b, "window in y %.0f px, depth %.0f px, slash x %.0f px", m.windowY,
                  m.windowDepth, m.windowX);
    out.emplace_back(b);
    // A negative time window marks a stage on which nothing moves, so there is no figure to print.
    if (m.windowTime < 0) {
        out.emplace_back("window in time: a still stage");
    } else {
        std::snprintf(b, sizeof b, "window in time %.2f s", m.windowTime);
        out.emplace_back(b);
    }
    out.push_back("best idea: " + (m.bestIdea.empty() ? std::string("none wins") : m.bestIdea) + ", " +
                  std::to_string(m.ideas) + " winning ideas");
    std::snprintf(b, sizeof b, "naive players fail %d of %d (%.0f %%)", m.naiveFails, m.naiveTries,
                  m.naiveFailRate() * 100.0);
    out.emplace_back(b);
    // Only the moves that win are listed, one line each; a single line says so when there are
    // none.
    std::vector<std::string> cheese;
    for (const sb::bot::Cheese& ch : m.cheese)
        if (ch.wins) cheese.push_back(ch.name);
    if (cheese.empty()) out.emplace_back("no cheese move wins");
    for (const std::string& name : cheese)
        out.push_back("cheese wins: " + name);
    const std::time_t now = std::time(nullptr);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", std::localtime(&now));
    std::snprintf(b, sizeof b, "%d trials in %.1f s, measured at %s", m.trials, m.seconds, clock);
    out.emplace_back(b);
    out.emplace_back("save the file to measure it again");
    return out;
}

// The picture of --shot comes from the window, so with --no-window, or when the window could not
// be opened, no file is written.
struct WatchFlags {
    bool window = true;         // --no-window: the terminal alone
    bool once = false;          // --once: measure, show and end
    std::filesystem::path shot; // --shot FILE.png: the window's picture after each measure
};

// Measures the stage file each time it changes (polled twice a second), prints its figures and
// whether it hits the target, and shows the stage with them in a window; runs until stopped or
// the window is closed.
int watchStage(const Options& o, const std::filesystem::path& file, int level, int stabs,
               const WatchFlags& f) {
    // The zero time differs from the file's own, so the first pass measures the stage without
    // waiting for a save.
    std::filesystem::file_time_type seen{};
    std::printf("levelgen: watching %s (played as level %d with %d cuts); Ctrl-C ends\n",
                file.string().c_str(), level, stabs);
    std::unique_ptr<WatchWindow> window;
    if (f.window) {
        std::string error;
        window = WatchWindow::open(o.content, error);
        // A missing window does not end the watch: every later use of it is guarded, and the
        // terminal gets the same verdict and measures.
        if (!window)
            std::printf("levelgen: no window (%s); the measures go to the terminal only\n", error.c_str());
    }
    std::fflush(stdout);
    for (int tick = 0;; ++tick) {
        if (window && !window->pump()) return 0;
        std::error_code ec;
        // Each pass lasts about 100 ms, so the window's events are handled some ten times a second
        // but the file is looked at only on every fifth pass. On the others `now` equals `seen`
        // and nothing is measured.
        const auto now = tick % 5 == 0 ? std::filesystem::last_write_time(file, ec) : seen;
        // An error here, such as the file being absent for a moment while an editor replaces it,
        // is passed over and the next poll tries again.
        if (!ec && now != seen) {
            // Stored before the file is read: a broken save is reported once and not at each poll,
            // and a save made during the measuring has a newer time and is picked up afterwards.
            seen = now;
            std::ifstream in(file, std::ios::binary);
            // With exceptions switched off, text that does not parse gives a discarded value,
            // which fails the object test below just as an array or a number does.
            const nlohmann::json stage = nlohmann::json::parse(in, nullptr, false);
            Candidate c;
            std::string error;
            if (!stage.is_object()) {
                std::printf("%s: not a JSON object; waiting for the next save\n", file.string().c_str());
                if (window)
                    window->show({}, level, stabs, {"not a JSON object: waiting for the next save"}, false,
                                 error);
            } else {
                // Measuring blocks this loop, so the new stage is put on the screen first, with a
                // note in place of its figures.
                if (window) window->show(stage, level, stabs, {"measuring ..."}, true, error);
                // The file's name without its extension is passed along so that the stage is not
                // compared with its own used copy. False means that it could not be judged at all
                // and ends the watch; a missed target is an ordinary result, found in `c.why` and
                // `c.kept`.
                if (!judgeStage(o, stage, file.stem().string(), level, stabs, c, error)) {
                    std::fprintf(stderr, "levelgen: %s\n", error.c_str());
                    return 1;
                }
                std::printf("%s: %s | %s\n", file.filename().string().c_str(), c.why.c_str(),
                            sb::bot::measuresLine(c.measures).c_str());
                if (window &&
                    !window->show(stage, level, stabs, watchLines(c, file, level, stabs), c.kept, error))
                    std::printf("levelgen: the stage does not draw: %s\n", error.c_str());
            }
            // Saves whatever the window shows at this point, including a panel that reports a bad
            // file or a failed drawing.
            if (window && !f.shot.empty() && !window->save(f.shot, error))
                std::printf("levelgen: %s\n", error.c_str());
            std::fflush(stdout);
            // Reached only after a save was handled, so --once still waits for a file that does
            // not exist yet. The exit code is 0 whatever the verdict.
            if (f.once) return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    o.content = SANDBAG_DEFAULT_CONTENT_DIR;
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
    o.jobs = std::max(1u, std::thread::hardware_concurrency());
    std::filesystem::path watch;
    WatchFlags watchFlags;
    Fill fillPlan;
    bool filling = false, candidatesGiven = false;
    // These defaults serve --watch alone; a fill has its own cuts, 0 unless --stabs is given,
    // which means those of the base stage.
    int level = 1, stabs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long long n = 0;
        double d = 0.0;
        bool ok = true;
        // Flags without a value are tested before `hasValue`, so that they may stand last on the
        // command line. Every option below that check takes its value with ++i and can rely on its
        // being there; a new flag without a value belongs above it.
        if (a == "--allow-cheese") {
            o.target.allowCheese = true;
        } else if (a == "--into-content") {
            o.intoContent = true;
        } else if (a == "--no-window") {
            watchFlags.window = false;
        } else if (a == "--once") {
            watchFlags.once = true;
        } else if (a == "--no-bot") {
            fillPlan.botWins = false;
        } else if (!hasValue) {
            ok = false;
        } else if (a == "--shot") {
            watchFlags.shot = argv[++i];
        } else if (a == "--out") {
            o.out = argv[++i];
        } else if (a == "--content") {
            o.content = argv[++i];
        } else if (a == "--prefix") {
            o.prefix = argv[++i];
            // The prefix becomes part of the names of stages and thus of their files, so it is
            // held to lower-case letters, digits, '_' and '-'.
            ok = !o.prefix.empty() && std::all_of(o.prefix.begin(), o.prefix.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            });
        } else if (a == "--add-prop") {
            const std::string prop = argv[++i];
            // rfind with position 0 looks at the start only. The size test is needed because
            // all_of is true for an empty range, so "props/" alone would pass otherwise.
            ok = prop.rfind("props/", 0) == 0 && prop.size() > 6 &&
                 std::all_of(prop.begin() + 6, prop.end(), [](char c) {
                     return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '_';
                 });
            if (ok) o.addProps.push_back(prop);
        } else if (a == "--watch") {
            watch = argv[++i];
        } else if (a == "--level") {
            // The pattern of the options below: the assignment runs only after the text has
            // passed, and the comma's `true` keeps a stored 0 from counting as a failure.
            ok = whole(argv[++i], 1, n) && (level = static_cast<int>(n), true);
        } else if (a == "--stabs") {
            // Sets the cuts for both modes, the watched stage and the fill.
            ok = whole(argv[++i], 1, n) && (stabs = static_cast<int>(n), fillPlan.stabs = stabs, true);
        } else if (a == "--world") {
            const std::string v = argv[++i];
            const auto dash = v.find('-');
            if (dash == std::string::npos) {
                ok = whole(v.c_str(), 1, n) && (o.world = static_cast<int>(n), true);
            } else {
                long long from = 0;
                // The lower world is the minimum for the upper one: "2-4" gives worldFrom 2 and
                // world 4, while "4-2" is refused, and so is "-3", whose first half is empty.
                ok = whole(v.substr(0, dash).c_str(), 1, from) &&
                     whole(v.substr(dash + 1).c_str(), from, n) &&
                     (o.worldFrom = static_cast<int>(from), o.world = static_cast<int>(n), true);
            }
        } else if (a == "--fill") {
            ok = parseLevels(argv[++i], fillPlan.levels);
            filling = true;
        } else if (a == "--stages") {
            const std::string v = argv[++i];
            const auto colon = v.find(':');
            long long last = 0;
            // "2:3" ramps from 2 stages to 3. A single "3" has no colon, so substr takes the whole
            // text and both ends become 3.
            ok = whole(v.substr(0, colon).c_str(), 1, n) &&
                 (fillPlan.stagesFirst = static_cast<int>(n), true) &&
                 (colon == std::string::npos ? (fillPlan.stagesLast = fillPlan.stagesFirst, true)
                                             : whole(v.substr(colon + 1).c_str(), 1, last) &&
                                                   (fillPlan.stagesLast = static_cast<int>(last), true));
        } else if (a == "--fail-ramp") {
            const std::string v = argv[++i];
            const auto colon = v.find(':');
            ok = colon != std::string::npos && number(v.substr(0, colon).c_str(), fillPlan.failFirst) &&
                 number(v.substr(colon + 1).c_str(), fillPlan.failLast);
        } else if (a == "--max-rise") {
            ok = number(argv[++i], fillPlan.maxRise) && fillPlan.maxRise >= 0.0;
        } else if (a == "--previous-fail") {
            // Negative values are let through, as below zero means that there is no level before
            // the first to compare with.
            ok = number(argv[++i], fillPlan.previousFail);
        } else if (a == "--band") {
            ok = number(argv[++i], fillPlan.band) && fillPlan.band >= 0.0;
        } else if (a == "--per-round") {
            ok = whole(argv[++i], 1, n) && (fillPlan.perRound = static_cast<int>(n), true);
        } else if (a == "--bonus") {
            const std::string v = argv[++i];
            // "stages/" is 7 characters long, so at least one more must follow.
            ok = v.rfind("stages/", 0) == 0 && v.size() > 7;
            if (ok) fillPlan.bonus.push_back(v);
        } else if (a == "--bonus-every") {
            ok = whole(argv[++i], 1, n) && (fillPlan.bonusEvery = static_cast<int>(n), true);
        } else if (a == "--seed") {
            ok = whole(argv[++i], 0, n) && (o.seed = static_cast<std::uint32_t>(n), true);
        } else if (a == "--candidates") {
            ok = whole(argv[++i], 1, n) && (o.candidates = static_cast<int>(n), candidatesGiven = true);
        } else if (a == "--keep") {
            ok = whole(argv[++i], 0, n) && (o.keep = static_cast<int>(n), true);
        } else if (a == "--jobs") {
            // More than 256 is lowered to 256 and not refused.
            ok = whole(argv[++i], 1, n) && (o.jobs = static_cast<unsigned>(std::min(n, 256ll)), true);
        } else if (a == "--record") {
            ok = whole(argv[++i], 1, n) && (o.record = static_cast<int>(n), true);
        } else if (a == "--min-window-y") {
            ok = number(argv[++i], o.target.minWindowY);
        } else if (a == "--min-window-time") {
            ok = number(argv[++i], o.target.minWindowTime);
        } else if (a == "--fail") {
            const std::string v = argv[++i];
            const auto colon = v.find(':');
            // Both ends are required, and the lower may not exceed the upper: "0.5:0.8" passes,
            // "0.8:0.5" does not.
            ok = colon != std::string::npos && number(v.substr(0, colon).c_str(), o.target.failMin) &&
                 number(v.substr(colon + 1).c_str(), d) && (o.target.failMax = d, o.target.failMin <= d);
        } else {
            ok = false;
        }
        // `a` is still the option's name even when its value was at fault, so the message names
        // the option. Exit code 2 stands for a wrong command line, 1 for a run that failed.
        if (!ok) {
            std::fprintf(stderr, "levelgen: bad argument '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // Comes before the check of --out, which watching does not need, and takes precedence over
    // --fill. The target flags still count, as `o` is handed on.
    if (!watch.empty()) return watchStage(o, watch, level, stabs, watchFlags);
    if (o.out.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const auto began = std::chrono::steady_clock::now();
    Result r;
    std::string error;
    const auto line = [](const Candidate& c) {
        std::printf("%s from %s: %s | %s\n", c.name.c_str(), c.base.c_str(), c.why.c_str(),
                    sb::bot::measuresLine(c.measures).c_str());
        // Flushed per candidate, so that a long run can be followed through a pipe or a log file.
        std::fflush(stdout);
    };
    // A fill raises the default of 8 proposals to 24. Deciding this after all arguments are read
    // makes the order of --fill and --candidates irrelevant.
    if (filling && !candidatesGiven) o.candidates = 24; // per slot
    const bool ok = filling ? fill(o, fillPlan, r, error, line) : generate(o, r, error, line);
    if (!ok) {
        std::fprintf(stderr, "levelgen: %s\n", error.c_str());
        return 1;
    }
    // Timed with the steady clock, which a change of the system time does not affect. Keeping 6 in
    // 90 s is reported as 4.0 per minute.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("levelgen: kept %d of %zu candidates in %.1f s on %u threads (%.1f kept per minute); "
                "written to %s\n",
                r.kept, r.candidates.size(), seconds, o.jobs, seconds > 0 ? r.kept * 60.0 / seconds : 0.0,
                o.out.string().c_str());
    return 0;
}
