#pragma once

#include "platform/util/WriteHealth.h"

#include <cstdint>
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

// The latest lines of a journal, oldest first, bounded in number and in bytes, in one ring of
// characters taken at the first line: a line kept later allocates nothing.
class RecentLines {
public:
    static constexpr std::size_t kMaxLines = 2000;
    static constexpr std::size_t kMaxBytes = kMaxLines * 64;

    void push(std::string_view line);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](std::size_t i) const;
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[count_ - 1]; }

    class iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const RecentLines* r, std::size_t i) : r_(r), i_(i) {}
        std::string_view operator*() const { return (*r_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        iterator operator++(int) {
            iterator t = *this;
            ++i_;
            return t;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

    private:
        const RecentLines* r_ = nullptr;
        std::size_t i_ = 0;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, count_}; }

private:
    struct Span {
        std::uint32_t offset, size;
    };
    std::vector<char> text_;
    std::vector<Span> spans_; // a ring: the oldest at first_
    std::size_t first_ = 0, count_ = 0;
    std::size_t head_ = 0; // where the next line's characters go
};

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
    void write(std::string_view line);

    // The latest lines (bounded), for tests, tools and debugger screens.
    const RecentLines& recent() const { return recent_; }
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
    RecentLines recent_;
};

} // namespace sb
