#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace sb {

class Log;

// A stand-in for an identifier or key that can go into journals and logs: the same input always
// gives the same text (prefix + eight hex digits), and the text does not reveal it.
std::string maskIdentifier(std::string_view id, std::string_view prefix, std::string_view none);

// What an outside-library stand-in was asked and answered, one JSON object per line, appended to
// a file in the data folder (in memory only when there is no data folder). Callers mask keys and
// identifiers before they hand a line over.
class Journal {
public:
    // An empty folder keeps the journal in memory only. A file that cannot be opened is reported
    // once (as "<subsystem>: ...") and the journal goes on in memory.
    void open(const std::filesystem::path& dataDir, std::string_view fileName, Log& log,
              std::string_view subsystem);
    void write(std::string line);

    // The latest lines (bounded), for tests, tools and debugger screens.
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
