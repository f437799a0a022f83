#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

// The events the collection endpoint refused for good, set aside so that they no longer hold up
// the others: "tw_an_refused" in the data folder, a list file (the event log's format) whose
// entries are JSON objects {"status":400,"answer":"<start of the answer's body>","event":"<the
// event text>"}, oldest first. Rewritten whole (atomically) for each event set aside, which is
// rare. Bounded: once the file holds `maxBytes`, nothing more is added, and the caller keeps such
// events in the log.
class RefusedEventFile {
public:
    static constexpr const char* kFileName = "tw_an_refused";
    static constexpr std::size_t kAnswerBytes = 512;

    enum class Outcome {
        Kept,   // written (or already there, from a run killed before the log forgot it)
        Full,   // the file is at its bound
        Failed, // it could not be written; `error` says why
    };

    // `dataDir` empty: kept in memory only.
    void open(const std::filesystem::path& dataDir, std::size_t maxBytes);
    Outcome keep(std::string_view event, long status, std::string_view answer, std::string& error);

    // The entries, as JSON texts (tests, tools).
    std::vector<std::string> entries() const;
    std::filesystem::path path() const { return path_; }

    // The JSON text of one entry.
    static std::string entryText(std::string_view event, long status, std::string_view answer);

private:
    std::vector<std::string> load() const;

    std::filesystem::path path_;
    std::size_t maxBytes_ = 0;
    std::vector<std::string> memory_; // without a data folder
};

} // namespace sb
