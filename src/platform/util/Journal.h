#pragma once

#include "platform/util/WriteHealth.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class Log;

// A stand-in for an identifier or key that can go into journals and logs: the same input always
// gives the same text (prefix + eight hex digits), and the text does not reveal it.
std::string maskIdentifier(std::string_view id, std::string_view prefix, std::string_view none);

// What an outside-library stand-in was asked and answered, one JSON object per line, appended to
// a file in the data folder (in memory only when there is no data folder). Callers mask keys and
// identifiers before they hand a line over.
//
// The file is bounded: when a line would take it past kMaxFileBytes it is renamed to
// "<name>.1" (replacing the one before) and a new file begins, so a journal never takes more than
// twice the bound on disk however long the game runs. A line that a full disk or a kill left
// half written is closed off with a newline before the next one, and readers skip it.
class Journal {
public:
    static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

    // An empty folder keeps the journal in memory only. A file that cannot be opened is reported
    // once (as "<subsystem>: ...") and the journal goes on in memory. A write that fails is
    // reported once, and again when writing works once more.
    void open(const std::filesystem::path& dataDir, std::string_view fileName, Log& log,
              std::string_view subsystem);
    void write(std::string line);

    // The latest lines (bounded), for tests, tools and debugger screens.
    const std::deque<std::string>& recent() const { return recent_; }
    std::size_t count(std::string_view text) const;
    const std::filesystem::path& filePath() const { return path_; }

    // The whole lines of a journal file that are JSON objects, in order, the rotated "<name>.1"
    // first; a torn or foreign line is skipped.
    static std::vector<std::string> readLines(const std::filesystem::path& file);

private:
    void rotate();
    void reportFailure(const std::string& what);

    std::filesystem::path path_;
    std::ofstream out_;
    std::uintmax_t bytes_ = 0;
    WriteHealth health_;
    bool torn_ = false; // the last write may have left a partial line
    Log* log_ = nullptr;
    std::string subsystem_;
    std::deque<std::string> recent_;
    static constexpr std::size_t kRecentLimit = 2000;
};

} // namespace sb
