#pragma once

// A collection endpoint inside the test: an HTTP server on a loopback port, on its own thread,
// that answers each upload as the test's rule says (any status, a Retry-After, a body) and can
// read request bodies at a given rate, like a slow link.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sb::test {

class TestEndpoint {
public:
    struct Request {
        std::vector<std::string> events; // the "datas" array's objects, as JSON texts
        std::size_t bodyBytes = 0;
        std::chrono::steady_clock::time_point received;
    };
    struct Answer {
        int status = 200;
        std::string retryAfter; // the header's value; empty: none
        std::string body = "ok";
    };
    using Rule = std::function<Answer(const Request&)>;

    // `bytesPerSecond` 0 reads as fast as the data comes.
    explicit TestEndpoint(Rule rule = {}, std::size_t bytesPerSecond = 0)
        : rule_(std::move(rule)), rate_(bytesPerSecond) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (rate_ > 0) {
            // A small window, so that the sender waits for the reader instead of filling buffers.
            const int small = 4096;
            ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TestEndpoint() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }
    TestEndpoint(const TestEndpoint&) = delete;
    TestEndpoint& operator=(const TestEndpoint&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void setRule(Rule rule) {
        std::lock_guard lock(mutex_);
        rule_ = std::move(rule);
    }
    void setRate(std::size_t bytesPerSecond) { rate_ = bytesPerSecond; }
    // Every request so far, with the answer's status.
    std::vector<std::pair<Request, int>> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The events of every request answered with a 2xx, in arrival order.
    std::vector<std::string> accepted() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [r, status] : requests_)
            if (status >= 200 && status < 300) out.insert(out.end(), r.events.begin(), r.events.end());
        return out;
    }
    std::size_t acceptedCount() const { return accepted().size(); }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            handle(c);
            ::close(c);
        }
    }

    // Reads up to `want` bytes into `out`, at the link's rate; false when the peer went away.
    bool readSome(int c, std::string& out, std::size_t want) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) return !stop_;
        const std::size_t rate = rate_;
        // At a set rate: one slice every 20 ms.
        const std::size_t slice = rate > 0 ? std::max<std::size_t>(1, rate / 50) : 65536;
        char buffer[65536];
        const ssize_t got = ::recv(c, buffer, std::min({want, slice, sizeof buffer}), 0);
        if (got <= 0) return false;
        out.append(buffer, static_cast<std::size_t>(got));
        if (rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }

    void handle(int c) {
        std::string data;
        std::size_t headEnd = std::string::npos;
        while (!stop_ && (headEnd = data.find("\r\n\r\n")) == std::string::npos)
            if (!readSome(c, data, 65536)) return;
        if (stop_) return;
        std::size_t length = 0;
        std::string head = data.substr(0, headEnd);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        if (const auto at = head.find("content-length:"); at != std::string::npos)
            length = std::stoul(head.substr(at + 15));
        std::string body = data.substr(headEnd + 4);
        while (!stop_ && body.size() < length)
            if (!readSome(c, body, length - body.size())) return;
        if (stop_) return;

        Request request;
        request.bodyBytes = body.size();
        request.received = std::chrono::steady_clock::now();
        if (body.rfind("datas=", 0) == 0) {
            const auto array = nlohmann::json::parse(decode(body.substr(6)), nullptr, false);
            if (array.is_array())
                for (const auto& e : array)
                    request.events.push_back(e.dump());
        }
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            if (rule_) answer = rule_(request);
            requests_.emplace_back(request, answer.status);
        }
        std::string out =
            "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\nContent-Type: text/plain\r\n";
        if (!answer.retryAfter.empty()) out += "Retry-After: " + answer.retryAfter + "\r\n";
        out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
               answer.body;
        (void)!::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    }

    static std::string decode(const std::string& in) {
        std::string out;
        out.reserve(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i] == '+') {
                out.push_back(' ');
            } else if (in[i] == '%' && i + 2 < in.size()) {
                out.push_back(static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(in[i]);
            }
        }
        return out;
    }

    mutable std::mutex mutex_;
    Rule rule_;
    std::atomic<std::size_t> rate_;
    std::vector<std::pair<Request, int>> requests_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace sb::test
