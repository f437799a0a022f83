#include "analytics/RefusedEventFile.h"

#include "analytics/EventDocument.h"
#include "platform/serial/BinarySerializer.h"

#include <algorithm>

namespace sb {

void RefusedEventFile::open(const std::filesystem::path& dataDir, std::size_t maxBytes) {
    path_ = dataDir.empty() ? std::filesystem::path{} : dataDir / kFileName;
    maxBytes_ = maxBytes;
    memory_.clear();
}

std::string RefusedEventFile::entryText(std::string_view event, long status, std::string_view answer) {
    const std::string answerText = withValidUtf8(answer.substr(0, std::min(answer.size(), kAnswerBytes)));
    const std::string eventText = withValidUtf8(event);
    std::string out = "{\"status\":" + std::to_string(status) + ",\"answer\":";
    appendJsonString(out, answerText);
    out += ",\"event\":";
    appendJsonString(out, eventText);
    out += '}';
    return out;
}

std::vector<std::string> RefusedEventFile::load() const {
    if (path_.empty()) return memory_;
    auto read = readStringListFile(path_);
    // A damaged file was moved aside by the read; a new one starts.
    return read.ok() ? std::move(read.value) : std::vector<std::string>{};
}

std::vector<std::string> RefusedEventFile::entries() const {
    return load();
}

RefusedEventFile::Outcome RefusedEventFile::keep(std::string_view event, long status, std::string_view answer,
                                                 std::string& error) {
    std::vector<std::string> list = load();
    const std::string entry = entryText(event, status, answer);
    // A run killed between writing this file and forgetting the event sends it again.
    // (Inside the escaped strings every quote follows a backslash, so the key is found only once.)
    const auto eventPart = [](std::string_view e) {
        const auto at = e.find(",\"event\":");
        return at == std::string_view::npos ? std::string_view{} : e.substr(at);
    };
    const std::string_view mine = eventPart(entry);
    if (std::any_of(list.begin(), list.end(), [&](const std::string& e) { return eventPart(e) == mine; }))
        return Outcome::Kept;
    std::size_t bytes = 0;
    for (const auto& e : list)
        bytes += e.size() + 4;
    // The bound may be passed by the last entry, so that even one event larger than the bound
    // can be set aside.
    if (bytes >= maxBytes_) return Outcome::Full;
    list.push_back(entry);
    if (path_.empty()) {
        memory_ = std::move(list);
        return Outcome::Kept;
    }
    if (const FileResult written = writeStringListFile(path_, list); !written) {
        error = written.error;
        return Outcome::Failed;
    }
    return Outcome::Kept;
}

} // namespace sb
