#include "core/LevelRecords.h"

#include <string_view>
#include <system_error>

namespace sb {

namespace {
constexpr std::string_view kFilePrefix = "Level";
constexpr std::string_view kFileSuffix = ".json";
// Beyond this a file name is not a level the game can reach (the level number is an int).
constexpr int kMaxRecord = 1'000'000;

// N of "LevelN.json", or 0 when the name is not a level record's.
int recordOfFileName(std::string_view name) {
    if (!name.starts_with(kFilePrefix) || !name.ends_with(kFileSuffix)) return 0;
    const std::string_view digits =
        name.substr(kFilePrefix.size(), name.size() - kFilePrefix.size() - kFileSuffix.size());
    if (digits.empty() || digits.size() > 7 || digits.front() == '0') return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= kMaxRecord ? n : 0;
}
} // namespace

int countLevelRecords(const std::filesystem::path& contentDir) {
    int highest = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(contentDir / "resources" / "Config", ec), end;
         it != end && !ec; it.increment(ec)) {
        const int n = recordOfFileName(it->path().filename().native());
        std::error_code kind;
        if (n > highest && it->is_regular_file(kind)) highest = n;
    }
    return highest;
}

int levelRecordNumber(int level, int count) {
    if (count < 1) count = 1;
    const int n = ((level % count) + count) % count;
    return n == 0 ? count : n;
}

std::string levelRecordPath(int record) {
    return "Config/Level" + std::to_string(record);
}

} // namespace sb
