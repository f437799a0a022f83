#include "analytics/Analytics.h"
#include "analytics/EventLogStore.h"
#if defined(SANDBAG_WITH_WINDOW)
#include "app/DesktopApp.h"
#endif
#include "app/GameApp.h"
#include "app/RunOptions.h"
#include "app/Script.h"
#include "platform/serial/BinarySerializer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iostream>
#include <string_view>
#include <type_traits>
#include <variant>

#if !defined(SANDBAG_WITH_WINDOW)
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace {

int printSettings(const sb::RunOptions& o);
int printEventLog(const sb::RunOptions& o);
#if !defined(SANDBAG_WITH_WINDOW)
int runWindowProgram(char** argv);
#endif

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = sb::parseRunOptions(args, error);
    if (!options) {
        std::cerr << "sandbag: " << error << "\n" << sb::usageText();
        return 2;
    }
    if (options->help) {
        std::cout << sb::usageText();
        return 0;
    }
    if (options->printSettings) return printSettings(*options);
    if (options->printEventLog) return printEventLog(*options);
    std::vector<sb::ScriptStep> script;
    if (!options->script.empty()) {
        auto steps = sb::loadScript(options->script, error);
        if (!steps) {
            std::cerr << "sandbag: " << error << "\n";
            return 2;
        }
        script = std::move(*steps);
    }
    // A screenshot needs the renderer, even in a run that shows no window.
    const bool windowed = !options->headless || !options->screenshot.empty() || sb::takesScreenshots(script);
#if !defined(SANDBAG_WITH_WINDOW)
    if (windowed) return runWindowProgram(argv);
#endif

    sb::GameApp app(*options);
    if (!app.boot(error)) {
        std::cerr << "sandbag: " << error << "\n";
        return 1;
    }
    app.setScript(std::move(script));
#if defined(SANDBAG_WITH_WINDOW)
    const int rc = windowed ? sb::runDesktop(app) : app.runHeadless();
#else
    const int rc = app.runHeadless();
#endif
    if (!options->quiet) {
        if (const std::string unreached = app.unreachedSteps(); !unreached.empty())
            std::cerr << "sandbag: " << unreached << "\n";
        std::cout << app.summaryText();
    }
    // --quiet keeps the log to itself, but a run that fails still says why.
    if (options->quiet && rc != 0 && !app.exitReason().empty())
        std::cerr << "sandbag: " << app.exitReason() << "\n";
    return rc;
}

namespace {

// Valid UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// The store keeps strings byte for byte, so a value need not be UTF-8. Such a text is printed
// with its backslashes doubled and every byte that is not part of a valid sequence as \xHH
// (the JSON text shows "\\xff"); valid texts print unchanged.
std::string printable(const std::string& s) {
    if (isUtf8(s)) return s;
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        // A valid character at i is copied as it is (UTF-8 sequences are prefix-free).
        std::size_t len = 0;
        for (std::size_t n = 1; n <= 4 && i + n <= s.size(); ++n) {
            if (isUtf8(std::string_view(s).substr(i, n))) {
                len = n;
                break;
            }
        }
        if (len == 0) {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto b = static_cast<unsigned char>(s[i]);
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            ++i;
        } else if (s[i] == '\\') {
            out += "\\\\";
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

int printSettings(const sb::RunOptions& o) {
    sb::Log log;
    sb::StoredSettings settings;
    std::error_code ec;
    if (!std::filesystem::is_directory(o.dataDir, ec)) {
        std::cerr << "sandbag: no data folder '" << o.dataDir.string() << "'\n";
        return 1;
    }
    // Printing never changes the folder: a damaged store is reported, not set aside.
    if (!settings.inspect(o.dataDir, log)) {
        for (const auto& m : log.recent())
            std::cerr << "sandbag: " << m.message << "\n";
        return 1;
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& e : settings.all()) {
        std::visit(
            [&](const auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                    out[printable(e.key)] = printable(v);
                } else {
                    out[printable(e.key)] = v;
                }
            },
            e.value);
    }
    std::cout << out.dump() << "\n";
    return 0;
}

} // namespace

namespace {

int printEventLog(const sb::RunOptions& o) {
    const auto file =
        o.dataDir / (std::string(sb::Analytics::EVENT_LOG_FILE) + std::to_string(sb::Analytics::API_VERSION));
    // The file and its journal, read without the loader's repair: inspecting must not move a
    // damaged file aside.
    const sb::EventLogView view = sb::readEventLogFiles(file);
    if (!view.error.empty()) {
        std::cerr << "sandbag: " << view.error << "\n";
        return 1;
    }
    if (!view.notice.empty()) std::cerr << "sandbag: " << view.notice << "\n";
    for (const auto& e : view.events)
        std::cout << e << "\n";
    return 0;
}

} // namespace

#if !defined(SANDBAG_WITH_WINDOW)
namespace {

// The window program is built beside this one and takes the same arguments.
int runWindowProgram(char** argv) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto program = (ec ? std::filesystem::path(argv[0]) : self).parent_path() / SANDBAG_WINDOW_PROGRAM;
    ::execv(program.c_str(), argv);
    std::cerr << "sandbag: cannot start " << program.string() << " for the window: " << std::strerror(errno)
              << " (--headless runs without it)\n";
    return 1;
}

} // namespace
#endif
