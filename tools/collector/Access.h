#pragma once

// Who may use the collector. Reads (the dashboard and its data) need the database's token; every
// request must name the server by one of its own host names, so that a page of another site
// whose name was pointed at this machine (DNS rebinding) is refused before anything is read.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sb::collector {

// The token of a database: kept in `tokenPath(db)`, readable by its owner only; made from the
// system's random source when the file is missing or does not hold a token. Answers false with
// `error` set when it can be neither read nor made.
std::filesystem::path tokenPath(const std::filesystem::path& db);
bool loadOrCreateToken(const std::filesystem::path& db, std::string& token, std::string& error);

// True when `given` equals `token`; the time taken depends on the lengths only.
bool sameToken(std::string_view given, std::string_view token);

// The token a request carries: its "token" query parameter (`queryToken`), an "Authorization:
// Bearer" header or the cookie named `cookieName`, in that order; empty when it carries none.
std::string requestToken(std::string_view queryToken, std::string_view authorization,
                         std::string_view cookies, std::string_view cookieName);

// The names a request may give in its Host header: those of the listening address, and for an
// address of every interface, those of each interface and of the machine. `extra` adds names
// (--allow-host). Names are compared without their port and without regard to case.
class HostNames {
public:
    HostNames(std::string_view listenAddress, const std::vector<std::string>& extra);
    explicit HostNames(std::vector<std::string> names);
    bool allowed(std::string_view hostHeader) const;
    const std::vector<std::string>& names() const { return names_; }

private:
    void add(std::string name);
    std::vector<std::string> names_;
};

// The name part of a Host header value: "[::1]:80" gives "[::1]", "Example.org:8765" gives
// "example.org"; empty when the value is not a host name with an optional port.
std::string hostName(std::string_view hostHeader);

} // namespace sb::collector
