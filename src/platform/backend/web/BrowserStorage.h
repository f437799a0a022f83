#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The page's localStorage, which the browser writes through before setItem returns, so that what
// was stored survives a reload, a closed tab or a killed renderer. Items are text; file bytes go
// in as base64. The browser may refuse any write (private mode, quota full): the calls then say
// why and change nothing.
namespace sb::web {

std::optional<std::string> storageGet(std::string_view key);
// Empty when stored; otherwise the browser's reason.
std::string storageSet(std::string_view key, std::string_view value);
void storageRemove(std::string_view key);
// Every key that starts with `prefix`.
std::vector<std::string> storageKeys(std::string_view prefix);
// Whether the page may write localStorage at all; the reason when not.
bool storageAvailable(std::string& reason);

// Prefix of the items that mirror files of the data folder ("sandbag:file:" + absolute path).
constexpr std::string_view kFileItemPrefix = "sandbag:file:";

// Mirrors the file at `path` of the memory file system into storage (or removes its item when
// the file is gone). Empty when done; otherwise the browser's reason (the old item is kept).
std::string mirrorFile(const std::filesystem::path& path);

// The data folder lives in the page's memory file system. Before the game starts, every mirrored
// file below `dataDir` is written back into it. Items that cannot be decoded are left in storage
// untouched and reported.
void restoreDataFolder(const std::filesystem::path& dataDir, std::vector<std::string>& problems);

} // namespace sb::web
