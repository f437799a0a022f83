#pragma once

// The difficulty report as a file: the bot writes every stage slot's record of a full search with
// a digest of the content it searched; tests read it back to hold the curve's rules on the shipped
// levels without searching all of them again.

#include "Curve.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sb::bot {

struct Report {
    std::string contentDigest; // contentDigest() of the folder searched
    std::vector<StageRecord> stages;
};

// FNV-1a (64 bit, hex) over every regular file under `content`: its path relative to the folder
// and its bytes, in sorted path order. Any edit, added or removed file changes it.
std::string contentDigest(const std::filesystem::path& content);

std::string reportText(const Report& report);

// Parses reportText()'s form; nullopt with `error` on anything else (never throws).
std::optional<Report> parseReport(const std::string& text, std::string& error);

} // namespace sb::bot
