#pragma once

// The folder a benchmark writes its files in: SANDBAG_BENCH_DIR when set (to measure another
// disk, or tmpfs), else `fallback` under the current folder. Made if missing.

#include <cstdlib>
#include <filesystem>

namespace bench {

inline std::filesystem::path dataDir(const char* fallback) {
    const char* env = std::getenv("SANDBAG_BENCH_DIR");
    std::filesystem::path dir = env != nullptr && *env != '\0' ? std::filesystem::path(env)
                                                               : std::filesystem::current_path() / fallback;
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace bench
