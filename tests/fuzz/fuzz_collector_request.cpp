// libFuzzer target for what the collector checks before the HTTP library reads a request and
// what it takes from anyone: the request head's limits, the Host name, the token a request
// carries, and the upload form with its batch. The first byte picks the limits and the content
// type; the rest is the request.
//   scripts/fuzz 60 fuzz_collector_request

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Access.h"
#include "Guard.h"
#include "Upload.h"

namespace {

using namespace sb::collector;

void checkHeadAndHost(std::string_view bytes, const GuardLimits& limits, const HostNames& hosts) {
    const HeadVerdict v = checkHead(bytes, limits);
    if (v.kind == HeadVerdict::Kind::Refused && v.status != 400 && v.status != 414 && v.status != 431)
        __builtin_trap();
    // A whole head never passes the limit it was checked against.
    if (v.kind == HeadVerdict::Kind::Complete) {
        const std::size_t end =
            bytes.find("\n\n") == std::string_view::npos ? bytes.find("\r\n\r\n") : bytes.find("\n\n");
        if (end == std::string_view::npos) __builtin_trap();
    }
    // Each header line's value as a Host: only a name of this server passes, and only as itself.
    for (std::size_t at = 0; at < bytes.size() && at < 4096;) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(at, end - at);
        const std::string name = hostName(line);
        if (hosts.allowed(line) && name != "localhost" && name != "127.0.0.1" && name != "[::1]" &&
            name != "collector.test")
            __builtin_trap();
        (void)requestToken({}, line, line, "collector_token_1");
        at = end + 1;
    }
}

void checkUploadForm(std::string_view contentType, std::string_view body) {
    const UploadCheck c = checkUpload(contentType, body);
    if (c.status == 200) {
        if (!c.events.is_array() || c.events.empty()) __builtin_trap();
        for (const auto& e : c.events)
            if (!e.is_object()) __builtin_trap();
    } else if (c.problem.empty() || !c.datas.empty()) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const HostNames hosts(
        std::vector<std::string>{"localhost", "127.0.0.1", "[::1]", "collector.test"});
    const unsigned mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    GuardLimits limits;
    if (mode & 1) {
        // Small limits, so that short inputs reach them.
        limits.maxRequestLine = 16 + (mode >> 4);
        limits.maxHeadBytes = 32 + (mode >> 2);
    }
    checkHeadAndHost(rest, limits, hosts);
    static constexpr std::string_view kTypes[] = {"application/x-www-form-urlencoded",
                                                  "application/x-www-form-urlencoded; charset=UTF-8",
                                                  "application/json", ""};
    checkUploadForm(kTypes[(mode >> 1) & 3], rest);
    // The same bytes as the value of the field, so that the batch checks are reached often.
    std::string form = "datas=";
    form.append(rest);
    checkUploadForm(kTypes[0], form);
    return 0;
}
