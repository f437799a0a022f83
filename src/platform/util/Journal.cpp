#include "platform/util/Journal.h"

#include "platform/log/Log.h"

#include <cstdint>
#include <cstdio>

namespace sb {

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

void Journal::open(const std::filesystem::path& dataDir, std::string_view fileName, Log& log,
                   std::string_view subsystem) {
    if (dataDir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    path_ = dataDir / std::string(fileName);
    out_.open(path_, std::ios::app);
    if (!out_) {
        log.warning(std::string(subsystem) + ": cannot open the journal " + path_.string() +
                    "; keeping it in memory");
        path_.clear();
    }
}

void Journal::write(std::string line) {
    if (out_) {
        out_ << line << '\n';
        out_.flush();
    }
    recent_.push_back(std::move(line));
    if (recent_.size() > kRecentLimit) recent_.pop_front();
}

std::size_t Journal::count(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& l : recent_) {
        if (l.find(text) != std::string::npos) ++n;
    }
    return n;
}

} // namespace sb
