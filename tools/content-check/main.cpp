// check-content: loads all designer data of a content folder as the game does and prints one
// line per problem. Exit status: 0 clean, 1 problems found, 2 bad usage.
#include "ContentCheck.h"
#include "CurveCheck.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

namespace {

int usage(std::string_view why) {
    std::cerr << "check-content: " << why << "\n"
              << "usage: check-content [--content-dir DIR] [--curve MEASURES.json] [--quiet]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path dir = SANDBAG_DEFAULT_CONTENT_DIR;
    std::filesystem::path curve;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--content-dir") {
            if (i + 1 >= argc) return usage("--content-dir needs a folder");
            dir = argv[++i];
        } else if (arg == "--curve") {
            if (i + 1 >= argc) return usage("--curve needs the player's measures (docs/player.json)");
            curve = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << "usage: check-content [--content-dir DIR] [--curve MEASURES.json] [--quiet]\n";
            return 0;
        } else {
            return usage("unknown argument '" + std::string(arg) + "'");
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return usage("no content folder '" + dir.string() + "'");

    sb::ContentCheckResult result = sb::checkContent(dir);
    // The curve's breaches: the game loads such stages; the checker names them.
    if (!curve.empty())
        for (std::string& line : sb::checkCurve(dir, curve))
            result.problems.push_back(std::move(line));
    for (const std::string& line : result.problems)
        std::cout << line << "\n";
    if (!quiet) {
        std::cout << result.filesChecked << " files checked, " << result.problems.size() << " problems\n";
    }
    return result.problems.empty() ? 0 : 1;
}
