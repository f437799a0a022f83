#include "platform/util/Journal.h"

#include "platform/log/Log.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>

namespace sb {

namespace fs = std::filesystem;

std::string maskIdentifier(std::string_view id, std::string_view prefix, std::string_view none) {
    if (id.empty()) return std::string(none);
    // FNV-1a: stable across runs, so two journals can be compared, and eight hex digits say
    // nothing about the identifier.
    std::uint32_t h = 2166136261u;
    for (char c : id) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", h);
    return std::string(prefix) + buf;
}

namespace {

fs::path rotatedPath(const fs::path& file) {
    fs::path p = file;
    p += ".1";
    return p;
}

// True when the file is non-empty and does not end with a newline (a torn last line).
bool endsTorn(const fs::path& file, std::uintmax_t size) {
    if (size == 0) return false;
    std::ifstream in(file, std::ios::binary);
    in.seekg(-1, std::ios::end);
    char last = '\n';
    return in.get(last) && last != '\n';
}

} // namespace

void Journal::open(const fs::path& dataDir, std::string_view fileName, Log& log, std::string_view subsystem) {
    if (dataDir.empty()) return;
    log_ = &log;
    subsystem_ = std::string(subsystem);
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    path_ = dataDir / std::string(fileName);
    const std::uintmax_t size = fs::file_size(path_, ec);
    bytes_ = ec ? 0 : size;
    if (bytes_ >= kMaxFileBytes) {
        rotate();
    } else {
        out_.open(path_, std::ios::app | std::ios::binary);
        torn_ = endsTorn(path_, bytes_);
    }
    if (!out_) {
        log.warning(subsystem_ + ": cannot open the journal " + path_.string() + "; keeping it in memory");
        path_.clear();
    }
}

void Journal::rotate() {
    out_.close();
    std::error_code ec;
    fs::rename(path_, rotatedPath(path_), ec);
    if (ec) fs::remove(path_, ec); // a journal that cannot be kept aside starts over
    out_.clear();
    out_.open(path_, std::ios::trunc | std::ios::binary);
    bytes_ = 0;
    torn_ = false;
}

void Journal::reportFailure(const std::string& what) {
    const WriteHealth::Change change = health_.failed();
    if (change == WriteHealth::Change::None || !log_) return;
    log_->error(subsystem_ + ": cannot write the journal " + path_.string() + " (" + what +
                "); lines are kept in memory until it can be written again" +
                (change == WriteHealth::Change::FailingOnAndOff ? kOnAndOffNote : ""));
}

void RecentLines::push(std::string_view line) {
    if (text_.empty()) {
        text_.resize(kMaxBytes);
        spans_.resize(kMaxLines);
    }
    const std::size_t n = std::min(line.size(), kMaxBytes);
    if (head_ + n > kMaxBytes) head_ = 0; // a line never wraps
    // The oldest lines give way: to the line's place, or to the bound on their number.
    while (count_ > 0) {
        const Span& oldest = spans_[first_];
        const bool overlaps = oldest.offset < head_ + n && head_ < oldest.offset + oldest.size;
        if (!overlaps && count_ < kMaxLines) break;
        first_ = (first_ + 1) % kMaxLines;
        --count_;
    }
    std::copy_n(line.data(), n, text_.data() + head_);
    spans_[(first_ + count_) % kMaxLines] = {static_cast<std::uint32_t>(head_),
                                             static_cast<std::uint32_t>(n)};
    ++count_;
    head_ += n;
}

std::string_view RecentLines::operator[](std::size_t i) const {
    const Span& s = spans_[(first_ + i) % kMaxLines];
    return {text_.data() + s.offset, s.size};
}

void Journal::write(std::string_view line) {
    if (!path_.empty()) {
        if (bytes_ + line.size() + 1 > kMaxFileBytes && bytes_ > 0) rotate();
        if (!out_.is_open()) out_.open(path_, std::ios::app | std::ios::binary);
        out_.clear();
        // A line cut off by an earlier failure ends here, so that it stays a line of its own.
        if (torn_) out_ << '\n';
        out_ << line << '\n';
        out_.flush();
        if (out_) {
            bytes_ += line.size() + 1 + (torn_ ? 1 : 0);
            torn_ = false;
            if (health_.worked() && log_)
                log_->warning(subsystem_ + ": the journal " + path_.string() + " is written again");
        } else {
            // The stream's buffer still holds what could not be written, and each further failing
            // write would move its put pointer on past the buffer's end (heap corruption after a
            // few kilobytes of a full disk). Closing drops that buffer; the next line opens the
            // file afresh, after whatever part of this one reached it.
            out_.close();
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(path_, ec);
            if (!ec) bytes_ = size;
            torn_ = true;
            reportFailure("the disk may be full or read-only");
        }
    }
    recent_.push(line);
}

std::size_t Journal::count(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& l : recent_) {
        if (l.find(text) != std::string::npos) ++n;
    }
    return n;
}

std::vector<std::string> Journal::readLines(const fs::path& file) {
    std::vector<std::string> out;
    for (const fs::path& p : {rotatedPath(file), file}) {
        std::ifstream in(p, std::ios::binary);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            // The last line without its newline is torn: its write never finished.
            if (in.eof()) break;
            const auto doc = nlohmann::json::parse(line, nullptr, false);
            if (doc.is_object()) out.push_back(std::move(line));
        }
    }
    return out;
}

} // namespace sb
