#pragma once

// The collector's defences against clients that hold its connections or send endless heads:
// every connection gets a deadline for its request head and a bounded head size before the HTTP
// library reads it, each client address a bounded number of connections, and each connection one
// request.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <httplib.h>

namespace sb::collector {

struct GuardLimits {
    std::size_t maxRequestLine = 8192; // method, target and version
    std::size_t maxHeadBytes = 16384;  // request line and headers, up to the empty line
    std::size_t connectionsPerAddress = 8;
    std::chrono::milliseconds headDeadline{10'000};
    std::chrono::milliseconds bodyDeadline{30'000}; // the whole request, from its first byte
    std::chrono::milliseconds ioTimeout{5'000};     // each wait for the client to send or take
};

// What the first bytes of a connection amount to.
struct HeadVerdict {
    enum class Kind { Incomplete, Complete, Refused } kind = Kind::Incomplete;
    int status = 0;     // of a refusal: 400, 414 or 431
    std::string reason; // of a refusal
};
HeadVerdict checkHead(std::string_view bytes, const GuardLimits& limits);

// The key under which a peer's connections are counted: its IPv4 address, or the first 64 bits
// of its IPv6 address (one network's worth, which one host usually holds whole).
std::string peerKey(int sock);

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(GuardLimits limits);
    const GuardLimits& limits() const { return limits_; }
    // After binding: lets this many connections wait to be accepted (the library asks for 5, which
    // a burst of clients overflows: the kernel then drops connections before they are seen).
    bool widenBacklog(int connections);
    // Connections open now (tests and the closing line).
    std::size_t openConnections() const;

protected:
    bool process_and_close_socket(socket_t sock) override;

private:
    // Waits, up to the head deadline, for a whole request head in the socket's receive queue,
    // looking without taking it; the library then reads it.
    HeadVerdict awaitHead(socket_t sock) const;

    GuardLimits limits_;
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> perAddress_;
    std::size_t open_ = 0;
};

// Answers `status` with a one-line text and closes the connection, letting the client read the
// answer first.
void refuseConnection(int sock, int status, std::string_view reason);

} // namespace sb::collector
