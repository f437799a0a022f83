/*
 * Masks ad unit identifiers and keeps journal lines: in a bounded in-memory list and, if it could
 * be opened, in an appended file too.
 */
#include "platform/admediation/AdJournal.h"

#include "platform/log/Log.h"

#include <cstdint>
#include <cstdio>

namespace sb {

std::string maskAdUnit(std::string_view adUnitId) {
    if (adUnitId.empty()) return "unit-none";
    // FNV-1a: stable across runs, and eight hex digits say nothing about the identifier.
    std::uint32_t h = 2166136261u;
    for (char c : adUnitId) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "unit-%08x", h);
    return buf;
}

void AdJournal::open(const std::filesystem::path& dataDir, Log& log) {
    if (dataDir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    path_ = dataDir / kFileName;
    out_.open(path_, std::ios::app);
    if (!out_) {
        log.warning("ADS: cannot open the ad journal " + path_.string() + "; keeping it in memory");
        path_.clear();
    }
}

void AdJournal::write(std::string line) {
    if (out_) {
        out_ << line << '\n';
        // Flushed line by line, so what was noted is not left in the stream's buffer if the
        // process dies.
        out_.flush();
    }
    recent_.push_back(std::move(line));
    // The oldest line goes first, so count() covers only lines still held.
    if (recent_.size() > kRecentLimit) recent_.pop_front();
}

std::size_t AdJournal::count(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& l : recent_) {
        // A line counts once, however often it contains the text.
        if (l.find(text) != std::string::npos) ++n;
    }
    return n;
}

} // namespace sb
