/*
 * Turns the command line into a RunOptions value in one left-to-right pass, then checks the rules
 * that span several options. Values are validated as they are met, so the first bad one ends
 * parsing with nullopt and a reason, and the caller gets no partly filled options. Options that
 * take a value pull it from the next argument through a small helper, which also moves the loop
 * past it. An option given twice keeps its last value.
 */
#include "app/RunOptions.h"

#include "analytics/Analytics.h"
#include "app/Script.h"
#include "platform/admediation/AdSimulationProfile.h"
#include "platform/http/HttpClient.h"
#include "platform/util/Chars.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sb {

namespace {
// Succeeds only when the number uses up the whole text, so "12x" is refused rather than read as
// 12.
template <class T>
bool parseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = sb::fromChars(text.data(), end, out);
    return ec == std::errc() && p == end;
}
} // namespace

std::string usageText() {
    return "usage: sandbag [--headless] [--content-dir DIR] [--data-dir DIR] [--frames N | --seconds S]\n"
           "               [--script FILE] [--trace FILE] [--seed N] [--endpoint URL] [--ads PROFILE]\n"
           "               [--scene NAME] [--level N] [--screenshot FILE] [--window WxH] [--verbose] "
           "[--quiet]\n"
           "               [--watch]\n"
           "       sandbag --data-dir DIR --print-settings\n"
           "       sandbag --data-dir DIR --print-event-log\n";
}

std::optional<RunOptions> parseRunOptions(const std::vector<std::string>& args, std::string& error,
                                          bool refuseEndpoint) {
    RunOptions o;
    // Read before the loop, so a --content-dir on the command line replaces it.
    if (const char* dir = std::getenv("SANDBAG_CONTENT_DIR")) o.contentDir = dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop's own
        // step then lands on the next option. A following argument that starts with "--" counts as
        // a missing value: "--trace --quiet" fails at --trace. A value such as "-5" passes here
        // and is left to the option's own check.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--content-dir") {
            if (!value(v)) return std::nullopt;
            o.contentDir = v;
        } else if (a == "--data-dir") {
            if (!value(v)) return std::nullopt;
            o.dataDir = v;
        } else if (a == "--frames") {
            if (!value(v)) return std::nullopt;
            std::int64_t n = 0;
            if (!parseNumber(v, n) || n < 0 || n > kMaxRunFrames) {
                error = "--frames needs an integer from 0 to " + std::to_string(kMaxRunFrames) + ", got '" +
                        v + "'";
                return std::nullopt;
            }
            o.frames = static_cast<int>(n);
        } else if (a == "--seconds") {
            if (!value(v)) return std::nullopt;
            double s = 0;
            // The finite test is needed because a NaN compares false with both limits and would
            // otherwise count as in range.
            if (!parseNumber(v, s) || !std::isfinite(s) || s < 0 || s > kMaxRunSeconds) {
                error = "--seconds needs a number from 0 to " +
                        std::to_string(static_cast<std::int64_t>(kMaxRunSeconds)) + ", got '" + v + "'";
                return std::nullopt;
            }
            o.seconds = s;
        } else if (a == "--script") {
            if (!value(v)) return std::nullopt;
            o.script = v;
        } else if (a == "--trace") {
            if (!value(v)) return std::nullopt;
            o.trace = v;
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            if (!parseNumber(v, o.seed)) {
                error = "--seed needs a non-negative integer, got '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--endpoint") {
            if (!value(v)) return std::nullopt;
            // Refused here as the analytics client would refuse it later, so a run never goes on
            // with uploads silently off.
            std::string base = v;
            // The slashes are trimmed so that the path added for the check does not start with a
            // double slash. The option itself keeps the text as it was given.
            while (!base.empty() && base.back() == '/')
                base.pop_back();
            if (!base.empty() && refuseEndpoint) {
                const UrlCheck check =
                    checkUploadUrl(base + "/eventv" + std::to_string(Analytics::API_VERSION));
                if (!check.allowed) {
                    error = "--endpoint '" + v + "': " + check.reason;
                    return std::nullopt;
                }
            }
            o.endpoint = v;
        } else if (a == "--ads") {
            if (!value(v)) return std::nullopt;
            std::string why;
            // Only the verdict is used here: the profile is kept as text, and a bad one ends the
            // parse at once.
            if (!parseAdSimulationProfile(v, why)) {
                error = "--ads: " + why;
                return std::nullopt;
            }
            o.adsProfile = v;
        } else if (a == "--scene") {
            if (!value(v)) return std::nullopt;
            o.firstScene = v;
        } else if (a == "--level") {
            if (!value(v)) return std::nullopt;
            int n = 0;
            if (!parseNumber(v, n) || n < 1 || n > kMaxStartLevel) {
                error = "--level needs an integer from 1 to " + std::to_string(kMaxStartLevel) + ", got '" +
                        v + "'";
                return std::nullopt;
            }
            o.startLevel = n;
        } else if (a == "--window") {
            if (!value(v)) return std::nullopt;
            const auto x = v.find('x');
            int w = 0, h = 0;
            // "1280x720" splits at index 4 into 1280 and 720. "1280x720x2" is refused, because the
            // height part "720x2" is not a number to its end.
            if (x == std::string::npos || !parseNumber(v.substr(0, x), w) ||
                !parseNumber(v.substr(x + 1), h) || w < 64 || h < 64 || w > 8192 || h > 8192) {
                error = "--window needs WIDTHxHEIGHT, each 64 to 8192, got '" + v + "'";
                return std::nullopt;
            }
            o.windowWidth = w;
            o.windowHeight = h;
        } else if (a == "--screenshot") {
            if (!value(v)) return std::nullopt;
            o.screenshot = v;
        } else if (a == "--print-settings") {
            o.printSettings = true;
        } else if (a == "--print-event-log") {
            o.printEventLog = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--watch") {
            o.watch = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on, so a bad argument elsewhere on the line still returns an error.
            o.help = true;
        } else {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
    // Tests whether the options were given, not their values, so "--frames 0 --seconds 0" is
    // refused too.
    if (o.frames && o.seconds) {
        error = "give either --frames or --seconds, not both";
        return std::nullopt;
    }
    // Checked after the loop, so --data-dir may stand before or after the print options.
    if ((o.printSettings || o.printEventLog) && o.dataDir.empty()) {
        error = "--print-settings and --print-event-log need --data-dir";
        return std::nullopt;
    }
    return o;
}

} // namespace sb
