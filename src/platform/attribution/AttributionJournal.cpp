/*
 * Masks secrets for printing and keeps a journal of text lines in two places: a file opened for
 * appending, when that succeeds, and a bounded list of recent lines in memory. Writing works with
 * or without the file.
 */
#include "platform/attribution/AttributionJournal.h"

#include "platform/log/Log.h"

#include <cstdint>
#include <cstdio>

namespace sb {

std::string maskSecret(std::string_view secret) {
    if (secret.empty()) return "none";
    // FNV-1a: stable across runs, so two journals can be compared, and eight hex digits say
    // nothing about the key.
    std::uint32_t h = 2166136261u;
    for (char c : secret) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "masked-%08x", h);
    return buf;
}

void AttributionJournal::open(const std::filesystem::path& dataDir, std::string_view fileName, Log& log) {
    if (dataDir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    path_ = dataDir / std::string(fileName);
    out_.open(path_, std::ios::app);
    if (!out_) {
        log.warning("ATTRIBUTION: cannot open the journal " + path_.string() + "; keeping it in memory");
        path_.clear();
    }
}

void AttributionJournal::write(std::string line) {
    if (out_) {
        // Flushed line by line, so a crash later on does not lose lines still held in the stream's
        // buffer.
        out_ << line << '\n';
        out_.flush();
    }
    recent_.push_back(std::move(line));
    // The oldest line goes first. count() searches this list alone, so its result can be lower
    // than what the file holds.
    if (recent_.size() > kRecentLimit) recent_.pop_front();
}

std::size_t AttributionJournal::count(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& l : recent_) {
        if (l.find(text) != std::string::npos) ++n;
    }
    return n;
}

} // namespace sb
