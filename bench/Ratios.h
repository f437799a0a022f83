#pragma once

// A benchmark program's main that prints, after its runs, each measure as a ratio against its
// floor or reference measured in the same run. Repetitions are interleaved at random (a
// neighbour's load then falls on both sides of a ratio alike); each ratio line gives the ratio
// of the medians and the range of the ratios of the repetitions taken pairwise. Without
// --benchmark_repetitions on the command line, 5 interleaved repetitions are run.
//
//   ratio bus/3 vs floor/3: 1.42 (0.98..1.61 over 5) goal <= 2: ok
//
// Include in exactly one translation unit of a benchmark program, instead of BENCHMARK_MAIN().

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace benchratio {

struct Ratio {
    Ratio(std::string l, std::string num, std::string den, double g = 0.0, std::string c = {})
        : label(std::move(l)), numerator(std::move(num)), denominator(std::move(den)), goal(g),
          counter(std::move(c)) {}
    std::string label;
    std::string numerator; // benchmark names, as printed (arguments included)
    std::string denominator;
    double goal = 0.0; // 0: no goal, the ratio is only shown
    // What is compared: empty, the CPU time per iteration (a neighbour's load changes it less
    // than the time on the clock); "real", the time on the clock; else this user counter.
    std::string counter;
};

namespace detail {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Shows the medians (or the single run) on the console and keeps every repetition.
class Reporter : public benchmark::ConsoleReporter {
public:
    Reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    std::map<std::string, std::vector<benchmark::BenchmarkReporter::Run>> runs;

    void ReportRuns(const std::vector<Run>& report) override {
        std::vector<Run> shown;
        for (const Run& r : report) {
            if (r.run_type == Run::RT_Iteration) {
                if (!r.error_occurred) runs[name(r)].push_back(r);
                if (r.repetitions <= 1 || r.error_occurred) shown.push_back(r);
            } else if (r.aggregate_name == "median") {
                shown.push_back(r);
            }
        }
        shown_.insert(shown_.end(), shown.begin(), shown.end());
    }

    // One table at the end, in the order the benchmarks were declared (interleaving ran them in
    // random order).
    void Finalize() override {
        std::stable_sort(shown_.begin(), shown_.end(), [](const Run& a, const Run& b) {
            return a.family_index != b.family_index
                       ? a.family_index < b.family_index
                       : a.per_family_instance_index < b.per_family_instance_index;
        });
        if (!shown_.empty()) ConsoleReporter::ReportRuns(shown_);
        ConsoleReporter::Finalize();
    }

    static std::string name(const Run& r) {
        std::string n = r.benchmark_name();
        if (const auto at = n.find("/repeats:"); at != std::string::npos) n.erase(at);
        return n;
    }

private:
    std::vector<Run> shown_;
};

inline double value(const benchmark::BenchmarkReporter::Run& r, const std::string& counter) {
    if (counter.empty()) return r.GetAdjustedCPUTime();
    if (counter == "real") return r.GetAdjustedRealTime();
    auto it = r.counters.find(counter);
    return it == r.counters.end() ? 0.0 : static_cast<double>(it->second);
}

} // namespace detail

inline int main(int argc, char** argv, const std::vector<Ratio>& ratios) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false;
    for (int i = 1; i < argc; ++i)
        repetitions = repetitions || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    std::string reps = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (!repetitions) {
        args.push_back(reps.data());
        args.push_back(interleave.data());
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    detail::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const Ratio& q : ratios) {
        auto a = reporter.runs.find(q.numerator);
        auto b = reporter.runs.find(q.denominator);
        if (a == reporter.runs.end() || b == reporter.runs.end()) continue; // filtered out
        std::vector<double> av, bv, pairs;
        for (const auto& r : a->second)
            av.push_back(detail::value(r, q.counter));
        for (const auto& r : b->second)
            bv.push_back(detail::value(r, q.counter));
        for (std::size_t i = 0; i < std::min(av.size(), bv.size()); ++i) {
            if (bv[i] > 0.0) pairs.push_back(av[i] / bv[i]);
        }
        const double mb = detail::median(bv);
        const double ratio = mb > 0.0 ? detail::median(av) / mb : 0.0;
        const auto [lo, hi] = pairs.empty() ? std::pair{0.0, 0.0}
                                            : std::pair{*std::min_element(pairs.begin(), pairs.end()),
                                                        *std::max_element(pairs.begin(), pairs.end())};
        std::printf("ratio %s: %.2f (%.2f..%.2f over %zu)", q.label.c_str(), ratio, lo, hi, pairs.size());
        if (q.goal > 0.0) {
            const bool ok = ratio <= q.goal;
            std::printf(" goal <= %g: %s", q.goal, ok ? "ok" : "OVER");
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    return 0;
}

} // namespace benchratio
