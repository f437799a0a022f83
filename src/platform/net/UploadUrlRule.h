#pragma once

#include <string>
#include <string_view>

namespace sb {

struct UrlCheck {
    bool allowed = false;
    std::string reason; // why a URL is refused; empty when allowed
};

// Where uploads may go: https anywhere (certificates are verified), plain http only to this
// machine (127.0.0.0/8, ::1, localhost), so that a misconfigured endpoint can never send the
// player's events over the network unencrypted. Everything else is refused.
//
// The rule is decided on the scheme and host as the backend's own URL parser split them (the
// parser that the transfer uses, so the host that was checked is the host that is contacted):
// scheme without its colon, host as the URL names it, an IPv6 address in brackets. Scheme and
// host compare without regard to case. A refusal names the host, never the rest of the URL: a
// query string may carry a key that does not belong in a log.
UrlCheck uploadUrlRule(std::string_view scheme, std::string_view host);

// True for "localhost" (any case), a dotted IPv4 address in 127.0.0.0/8 and "[::1]" in any of
// its spellings. Any other name, "localhost." and "x.localhost" included, would go to the name
// resolver, which may ask the network: those are not this machine as far as the rule knows.
bool isLoopbackHost(std::string_view host);

} // namespace sb
