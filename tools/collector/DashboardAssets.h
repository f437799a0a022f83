#pragma once

// The dashboard page's files, built into the collector from tools/collector/dashboard/ so that
// the program serves them wherever it runs.

#include <span>
#include <string_view>

namespace sb::collector {

struct Asset {
    std::string_view path;     // the URL path it is served at
    std::string_view mimeType; // of a UTF-8 text
    std::string_view content;
};

std::span<const Asset> dashboardAssets();

} // namespace sb::collector
