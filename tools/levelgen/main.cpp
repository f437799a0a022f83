// levelgen: proposes stages for a world from its own stages, measures them with the simulated
// player and writes those that hit the target as ordinary stage templates.
//
//   levelgen --out DIR [--world N] [--seed S] [--candidates N] [--keep K] [--jobs N]
//            [--fail MIN:MAX] [--min-window-y PX] [--min-window-time S] [--allow-cheese]
//            [--record LEVEL] [--prefix NAME] [--add-prop props/NAME]... [--content DIR]
//            [--into-content]

#include "Generator.h"
#include "Player.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace sb::levelgen;

namespace {

const char* kUsage =
    "usage: levelgen --out DIR [--world N] [--seed S] [--candidates N] [--keep K] [--jobs N]\n"
    "                [--fail MIN:MAX] [--min-window-y PX] [--min-window-time S] [--allow-cheese]\n"
    "                [--record LEVEL] [--prefix NAME] [--add-prop props/NAME]... [--content DIR]\n"
    "                [--into-content]\n"
    "       levelgen --watch STAGE.json [--level N] [--stabs K] [target flags]\n";

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool whole(const char* text, long long min, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && out >= min && out <= 0x7fffffff;
}

// Measures the stage file each time it changes (polled twice a second) and prints its figures
// and whether it hits the target; runs until stopped.
int watchStage(const Options& o, const std::filesystem::path& file, int level, int stabs) {
    std::filesystem::file_time_type seen{};
    std::printf("levelgen: watching %s (played as level %d with %d cuts); Ctrl-C ends\n",
                file.string().c_str(), level, stabs);
    for (;;) {
        std::error_code ec;
        const auto now = std::filesystem::last_write_time(file, ec);
        if (!ec && now != seen) {
            seen = now;
            std::ifstream in(file, std::ios::binary);
            const nlohmann::json stage = nlohmann::json::parse(in, nullptr, false);
            Candidate c;
            std::string error;
            if (!stage.is_object()) {
                std::printf("%s: not a JSON object; waiting for the next save\n", file.string().c_str());
            } else if (!judgeStage(o, stage, file.stem().string(), level, stabs, c, error)) {
                std::fprintf(stderr, "levelgen: %s\n", error.c_str());
                return 1;
            } else {
                std::printf("%s: %s | %s\n", file.filename().string().c_str(), c.why.c_str(),
                            sb::bot::measuresLine(c.measures).c_str());
            }
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    o.content = SANDBAG_DEFAULT_CONTENT_DIR;
    o.jobs = std::max(1u, std::thread::hardware_concurrency());
    std::filesystem::path watch;
    int level = 1, stabs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long long n = 0;
        double d = 0.0;
        bool ok = true;
        if (a == "--allow-cheese") {
            o.target.allowCheese = true;
        } else if (a == "--into-content") {
            o.intoContent = true;
        } else if (!hasValue) {
            ok = false;
        } else if (a == "--out") {
            o.out = argv[++i];
        } else if (a == "--content") {
            o.content = argv[++i];
        } else if (a == "--prefix") {
            o.prefix = argv[++i];
            ok = !o.prefix.empty() && std::all_of(o.prefix.begin(), o.prefix.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            });
        } else if (a == "--add-prop") {
            const std::string prop = argv[++i];
            ok = prop.rfind("props/", 0) == 0 && prop.size() > 6 &&
                 std::all_of(prop.begin() + 6, prop.end(), [](char c) {
                     return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '_';
                 });
            if (ok) o.addProps.push_back(prop);
        } else if (a == "--watch") {
            watch = argv[++i];
        } else if (a == "--level") {
            ok = whole(argv[++i], 1, n) && (level = static_cast<int>(n), true);
        } else if (a == "--stabs") {
            ok = whole(argv[++i], 1, n) && (stabs = static_cast<int>(n), true);
        } else if (a == "--world") {
            ok = whole(argv[++i], 1, n) && (o.world = static_cast<int>(n), true);
        } else if (a == "--seed") {
            ok = whole(argv[++i], 0, n) && (o.seed = static_cast<std::uint32_t>(n), true);
        } else if (a == "--candidates") {
            ok = whole(argv[++i], 1, n) && (o.candidates = static_cast<int>(n), true);
        } else if (a == "--keep") {
            ok = whole(argv[++i], 0, n) && (o.keep = static_cast<int>(n), true);
        } else if (a == "--jobs") {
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
            ok = colon != std::string::npos && number(v.substr(0, colon).c_str(), o.target.failMin) &&
                 number(v.substr(colon + 1).c_str(), d) && (o.target.failMax = d, o.target.failMin <= d);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "levelgen: bad argument '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (!watch.empty()) return watchStage(o, watch, level, stabs);
    if (o.out.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const auto began = std::chrono::steady_clock::now();
    Result r;
    std::string error;
    const bool ok = generate(o, r, error, [](const Candidate& c) {
        std::printf("%s from %s: %s | %s\n", c.name.c_str(), c.base.c_str(), c.why.c_str(),
                    sb::bot::measuresLine(c.measures).c_str());
        std::fflush(stdout);
    });
    if (!ok) {
        std::fprintf(stderr, "levelgen: %s\n", error.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("levelgen: kept %d of %zu candidates in %.1f s on %u threads (%.1f kept per minute); "
                "written to %s\n",
                r.kept, r.candidates.size(), seconds, o.jobs, seconds > 0 ? r.kept * 60.0 / seconds : 0.0,
                o.out.string().c_str());
    return 0;
}
