#include "analytics/Analytics.h"
#if defined(SANDBAG_WITH_WINDOW)
#include "app/DesktopApp.h"
#endif
#include "app/GameApp.h"
#include "app/RunOptions.h"
#include "app/Script.h"
#include "platform/serial/BinarySerializer.h"

#include <nlohmann/json.hpp>

#include <iostream>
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
    // A screenshot needs the renderer, even in a run that shows no window.
    const bool windowed = !options->headless || !options->screenshot.empty();
#if !defined(SANDBAG_WITH_WINDOW)
    if (windowed) return runWindowProgram(argv);
#endif

    std::vector<sb::ScriptStep> script;
    if (!options->script.empty()) {
        auto steps = sb::loadScript(options->script, error);
        if (!steps) {
            std::cerr << "sandbag: " << error << "\n";
            return 2;
        }
        script = std::move(*steps);
    }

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
    if (!options->quiet) std::cout << app.summaryText();
    return rc;
}

namespace {

int printSettings(const sb::RunOptions& o) {
    sb::Log log;
    sb::StoredSettings settings;
    std::error_code ec;
    if (!std::filesystem::is_directory(o.dataDir, ec)) {
        std::cerr << "sandbag: no data folder '" << o.dataDir.string() << "'\n";
        return 1;
    }
    if (!settings.open(o.dataDir, log)) {
        for (const auto& m : log.recent())
            std::cerr << "sandbag: " << m.message << "\n";
        return 1;
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& e : settings.all()) {
        std::visit([&](const auto& v) { out[e.key] = v; }, e.value);
    }
    std::cout << out.dump() << "\n";
    return 0;
}

} // namespace

namespace {

int printEventLog(const sb::RunOptions& o) {
    const auto file =
        o.dataDir / (std::string(sb::Analytics::EVENT_LOG_FILE) + std::to_string(sb::Analytics::API_VERSION));
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return 0; // nothing recorded yet
    // Read without the loader's repair: inspecting must not move a damaged file aside.
    auto read = sb::readFileBounded(file, sb::serial::kMaxFileBytes);
    if (read.status != sb::ReadStatus::Ok) {
        std::cerr << "sandbag: " << read.error << "\n";
        return 1;
    }
    auto list = sb::decodeStringList(read.bytes);
    if (!list.ok()) {
        std::cerr << "sandbag: " << file.string() << ": " << list.error << "\n";
        return 1;
    }
    for (const auto& e : list.value)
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
