#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace sb {

// Writes 8-bit RGBA pixels, top row first, as a PNG. False with a reason on failure.
bool writePng(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> rgba,
              std::string& error);

} // namespace sb
