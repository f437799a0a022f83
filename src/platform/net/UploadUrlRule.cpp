/*
 * Decides whether an upload may go to a scheme and host that are already split. Host checks work
 * on the text and on parsed address bytes, without a name lookup.
 */
#include "platform/net/UploadUrlRule.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace sb {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower() is undefined for negative char values other than EOF.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

bool isLoopbackHost(std::string_view host) {
    if (host.find('\0') != std::string_view::npos) return false;
    if (equalsIgnoringCase(host, "localhost")) return true;
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner(host.substr(1, host.size() - 2));
        in6_addr v6{};
        // Comparing the parsed bytes makes "[0:0:0:0:0:0:0:1]" equal to "[::1]".
        if (inet_pton(AF_INET6, inner.c_str(), &v6) == 1)
            return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    }
    return false;
}

UrlCheck uploadUrlRule(std::string_view scheme, std::string_view host) {
    UrlCheck check;
    if (scheme.empty() || host.empty()) {
        check.reason = "not a valid absolute URL";
    } else if (equalsIgnoringCase(scheme, "https")) {
        check.allowed = true;
    } else if (equalsIgnoringCase(scheme, "http")) {
        check.allowed = isLoopbackHost(host);
        if (!check.allowed)
            check.reason =
                "plain http to " + std::string(host) +
                " refused: http is allowed only to this machine (127.0.0.0/8, ::1, localhost); use https";
    } else {
        check.reason =
            "scheme " + std::string(scheme) + " refused: only https (and http to this machine) is allowed";
    }
    return check;
}

} // namespace sb
