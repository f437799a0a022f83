#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace sb {

class Log;

// A stand-in for an ad unit identifier that can go into journals and logs: the same unit
// always gives the same text, and the text does not reveal the identifier.
std::string maskAdUnit(std::string_view adUnitId);

// What the ad-mediation library was asked to do and what it answered, one JSON object per
// line, appended to `ads-journal.jsonl` in the data folder (kept in memory only when there is
// no data folder). Callers never hand it keys or raw ad unit identifiers.
class AdJournal {
public:
    static constexpr const char* kFileName = "ads-journal.jsonl";

    // An empty folder keeps the journal in memory only. A file that cannot be opened is
    // reported once and the journal goes on in memory.
    void open(const std::filesystem::path& dataDir, Log& log);
    void write(std::string line);

    // The latest lines (bounded), for tests and the debugger screen.
    const std::deque<std::string>& recent() const { return recent_; }
    std::size_t count(std::string_view text) const;
    const std::filesystem::path& filePath() const { return path_; }

private:
    std::filesystem::path path_;
    std::ofstream out_;
    std::deque<std::string> recent_;
    static constexpr std::size_t kRecentLimit = 2000;
};

} // namespace sb
