/*
 * Takes each accepted connection over from the HTTP library: counts it against its client's
 * address, waits for a whole request head by peeking at the receive queue, and only then lets the
 * library read the socket through a stream with its own time limits. Admission, head check, one
 * request and close follow in that order in process_and_close_socket. The counts per address and
 * the total change together under one mutex, which is not held while a connection waits or is
 * answered. A refused client gets a short plain-text answer, unless its connection has already
 * closed or failed.
 */
#include "Guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sb::collector {
namespace {

void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        port = ntohs(in->sin6_port);
    }
    ip = text;
}

// The connection as the library reads and writes it: each wait bounded by the read or write
// time-out, and no read at all once the connection's deadline has passed.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int sock, std::chrono::milliseconds timeout,
                     std::chrono::steady_clock::time_point deadline)
        : sock_(sock), timeout_(timeout), deadline_(deadline) {}

    bool is_readable() const override { return wait(POLLIN); }
    bool is_writable() const override { return wait(POLLOUT); }

    // Hands out bytes from buffer_ and goes to the socket only when that is used up, so many small
    // reads cost one recv. A call may give less than asked: with 4096 bytes buffered, a read of
    // 10000 returns 4096.
    ssize_t read(char* ptr, size_t size) override {
        if (at_ == filled_) {
            if (!is_readable()) return -1;
            const ssize_t got = ::recv(sock_, buffer_, sizeof buffer_, 0);
            if (got <= 0) return got;
            at_ = 0;
            filled_ = static_cast<std::size_t>(got);
        }
        const std::size_t n = std::min(size, filled_ - at_);
        std::memcpy(ptr, buffer_ + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by
        // default ends the whole process. The count returned can be less than size.
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    bool wait(short events) const {
        // Bytes already taken from the socket no longer wake poll, so without this test a reader
        // would wait for data it already has. They stay readable after the deadline too.
        if (events == POLLIN && at_ < filled_) return true;
        const auto now = std::chrono::steady_clock::now();
        if (events == POLLIN && now >= deadline_) return false;
        auto left = timeout_;
        // A read waits for the shorter of the time-out and the time left. The cast cuts off
        // fractions, so a millisecond is added: 2000.3 ms left gives a wait of 2001 ms. Writes are
        // bounded by the time-out alone.
        if (events == POLLIN)
            left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now) +
                                      std::chrono::milliseconds(1));
        pollfd p{sock_, events, 0};
        int ready = 0;
        do {
            ready = ::poll(&p, 1, static_cast<int>(left.count()));
        } while (ready < 0 && errno == EINTR);
        // A hang-up or error counts as ready, so that the recv or send that follows reports it
        // instead of this looking like a time-out.
        return ready > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }

    int sock_;
    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_;
    char buffer_[4096];
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
};

} // namespace

HeadVerdict checkHead(std::string_view bytes, const GuardLimits& limits) {
    auto refused = [](int status, std::string reason) {
        return HeadVerdict{HeadVerdict::Kind::Refused, status, std::move(reason)};
    };
    // A request starts with its method: upper-case letters and a space. Anything else (a TLS
    // handshake, a stray protocol) is refused at once rather than waited for.
    std::size_t method = 0;
    while (method < bytes.size() && bytes[method] >= 'A' && bytes[method] <= 'Z')
        ++method;
    // Decides only once a byte after the letters is there: "GE" is still incomplete, "GET /"
    // passes, and a first byte that is no capital letter leaves method at 0 and gives a 400.
    if (method < bytes.size() && (method == 0 || bytes[method] != ' ' || method > 16))
        return refused(400, "not an HTTP request");
    const std::size_t lineEnd = bytes.find('\n');
    if ((lineEnd == std::string_view::npos ? bytes.size() : lineEnd) > limits.maxRequestLine)
        return refused(414, "request line longer than " + std::to_string(limits.maxRequestLine) + " bytes");
    if (lineEnd == std::string_view::npos) return {};
    // Starts one byte back so that the "\r" before the first "\n" can open the match. In "GET /
    // HTTP/1.1\r\n\r\n" the first "\n" is at 15, the match at 14, and the head ends at 18.
    const std::size_t crlf = bytes.find("\r\n\r\n", lineEnd - (lineEnd > 0 ? 1 : 0));
    const std::size_t lf = bytes.find("\n\n", lineEnd);
    // npos is the largest size_t, so min picks the end that was found, or the earlier of two.
    const std::size_t end = std::min(crlf == std::string_view::npos ? crlf : crlf + 4,
                                     lf == std::string_view::npos ? lf : lf + 2);
    if (end != std::string_view::npos && end <= limits.maxHeadBytes)
        return {HeadVerdict::Kind::Complete, 0, {}};
    if (end != std::string_view::npos || bytes.size() >= limits.maxHeadBytes)
        return refused(431, "request head larger than " + std::to_string(limits.maxHeadBytes) + " bytes");
    return {};
}

std::string peerKey(int sock) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return text;
    }
    if (addr.ss_family == AF_INET6) {
        auto in = *reinterpret_cast<const sockaddr_in6*>(&addr);
        // An IPv4 client on an IPv6 socket has its address in the last four bytes; clearing them
        // would count all such clients under one key.
        if (!IN6_IS_ADDR_V4MAPPED(&in.sin6_addr))
            for (int i = 8; i < 16; ++i)
                in.sin6_addr.s6_addr[i] = 0;
        ::inet_ntop(AF_INET6, &in.sin6_addr, text, sizeof text);
        return text;
    }
    return "?";
}

// Takes over the socket and closes it. The answer is sent without waiting and its result is
// ignored, so a client that does not read cannot hold the thread at the send.
void refuseConnection(int sock, int status, std::string_view reason) {
    const char* phrase = status == 400   ? "Bad Request"
                         : status == 408 ? "Request Timeout"
                         : status == 414 ? "URI Too Long"
                         : status == 431 ? "Request Header Fields Too Large"
                                         : "Service Unavailable";
    const std::string body = std::string(reason) + "\n";
    const std::string text = "HTTP/1.1 " + std::to_string(status) + " " + phrase +
                             "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)!::send(sock, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Closing with unread bytes would reset the connection and the answer with it: stop writing,
    // then take what the client still sends for a moment.
    ::shutdown(sock, SHUT_WR);
    char sink[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // Ends when the client closes, after about 1 MiB, or after about half a second; the 50 ms
    // polls let the clock be checked while nothing arrives.
    for (std::size_t taken = 0; taken < (std::size_t{1} << 20) && std::chrono::steady_clock::now() < until;) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t got = ::recv(sock, sink, sizeof sink, MSG_DONTWAIT);
        if (got <= 0) break;
        taken += static_cast<std::size_t>(got);
    }
    ::close(sock);
    std::fprintf(stderr, "collector: %d %.*s\n", status, static_cast<int>(reason.size()), reason.data());
}

GuardedServer::GuardedServer(GuardLimits limits) : limits_(limits) {
    // The library's own limit is a backstop; the upload handler refuses large bodies itself.
    set_payload_max_length(std::size_t{4} << 20);
}

bool GuardedServer::widenBacklog(int connections) {
    return ::listen(svr_sock_, connections) == 0;
}

std::size_t GuardedServer::openConnections() const {
    const std::lock_guard lock(mutex_);
    return open_;
}

// Returns Complete or Refused, never Incomplete. Status 0 marks a connection that closed or
// failed, so there is nobody to answer.
HeadVerdict GuardedServer::awaitHead(socket_t sock) const {
    // Holds more than maxHeadBytes, the size from which checkHead no longer answers Incomplete; in
    // a smaller buffer an oversized head would look unfinished until the deadline.
    std::vector<char> buffer(limits_.maxHeadBytes + 1);
    const auto deadline = std::chrono::steady_clock::now() + limits_.headDeadline;
    std::size_t seen = 0;
    for (;;) {
        const ssize_t got = ::recv(sock, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got == 0) return {HeadVerdict::Kind::Refused, 0, "closed"};
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return {HeadVerdict::Kind::Refused, 0, std::strerror(errno)};
        // A peek returns the queue from its start, so got is the total so far, and the check is
        // repeated only when it has grown.
        if (got > 0 && static_cast<std::size_t>(got) > seen) {
            seen = static_cast<std::size_t>(got);
            HeadVerdict v = checkHead(std::string_view(buffer.data(), seen), limits_);
            if (v.kind != HeadVerdict::Kind::Incomplete) return v;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return {HeadVerdict::Kind::Refused, 408, "request head not complete in time"};
        if (seen == 0) {
            // Nothing yet: poll wakes on the first byte.
            pollfd p{sock, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, 200)));
        } else {
            // Part of a head waits in the queue, so poll would not wait: look again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    const std::string key = peerKey(sock);
    bool admitted = false;
    {
        const std::lock_guard lock(mutex_);
        std::size_t& count = perAddress_[key];
        admitted = count < limits_.connectionsPerAddress;
        if (admitted) {
            ++count;
            ++open_;
        } else if (count == 0) {
            perAddress_.erase(key);
        }
    }
    if (!admitted) {
        refuseConnection(sock, 503,
                         "more than " + std::to_string(limits_.connectionsPerAddress) + " connections from " +
                             key);
        return true;
    }
    // Gives the place back on each return below, after the socket is closed. It refers to key,
    // which must therefore be declared before it. An address is dropped from the map at zero, so
    // the map does not grow with clients that have left.
    struct Release {
        GuardedServer& server;
        const std::string& key;
        ~Release() {
            const std::lock_guard lock(server.mutex_);
            --server.open_;
            if (--server.perAddress_[key] == 0) server.perAddress_.erase(key);
        }
    } release{*this, key};
    const HeadVerdict head = awaitHead(sock);
    if (head.kind == HeadVerdict::Kind::Refused) {
        if (head.status == 0) {
            ::close(sock);
        } else {
            refuseConnection(sock, head.status, head.reason);
        }
        return true;
    }
    // The body deadline starts here, once the head is complete, so time spent waiting for the head
    // does not shorten it.
    ConnectionStream stream(sock, limits_.ioTimeout, std::chrono::steady_clock::now() + limits_.bodyDeadline);
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request&) {});
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

} // namespace sb::collector
