// The collector as an attacker on the same network or a hostile web page meets it: the running
// program, over raw loopback sockets (several 127.x addresses stand for several clients).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CollectorProcess.h"
#include "TempDir.h"

namespace sb {
namespace {

#ifdef SANDBAG_COLLECTOR_PATH

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Under the address sanitizer its shadow memory and its quarantine of freed blocks swamp the
// collector's own figures: the memory bounds are checked in the plain builds only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryBounds = false;
#else
constexpr bool kMemoryBounds = true;
#endif

class Socket {
public:
    // A connection to the collector from the loopback address `from`.
    Socket(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Sends nothing more (the collector reads the end of the request).
    void finish() { ::shutdown(fd_, SHUT_WR); }
    // Sends all of `data`; false once the collector no longer takes it.
    bool send(std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Everything the collector sends until it closes (or `limit` passes).
    std::string readAll(std::chrono::milliseconds limit = 120s) {
        std::string out;
        const auto until = Clock::now() + limit;
        char buffer[4096];
        while (Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // True while the collector keeps the connection open (nothing sent, not closed).
    bool heldOpen() {
        char c;
        const ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

private:
    int fd_ = -1;
};

int statusOf(const std::string& reply) {
    int status = 0;
    return std::sscanf(reply.c_str(), "HTTP/1.%*d %d", &status) == 1 ? status : 0;
}

struct Reply {
    int status = 0;
    std::string text;
    bool has(std::string_view part) const { return text.find(part) != std::string::npos; }
};

Reply roundTrip(int port, const std::string& request, const char* from = "127.0.0.1") {
    Socket s(port, from);
    if (!s.ok()) return {};
    s.send(request);
    Reply r;
    r.text = s.readAll();
    r.status = statusOf(r.text);
    return r;
}

std::string get(const std::string& path, const std::string& host, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "Connection: close\r\n\r\n";
}

std::string urlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string post(const std::string& host, const std::string& body, const std::string& extra = "") {
    return "POST /eventv5 HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

std::string uploadBody(const std::string& json) {
    return "datas=" + urlEncode(json);
}

// The collector's peak resident memory, in KiB.
long peakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t count(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class CollectorTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path db = dir / "events.sqlite";
};

TEST_F(CollectorTest, ReadsNeedTheTokenAndEveryRequestMustNameThisServer) {
    Collector collector(db);
    const int port = collector.port();
    ASSERT_GT(port, 0);
    const std::string token = collector.token();
    ASSERT_EQ(token.size(), 64u);
    struct stat st {};
    ASSERT_EQ(::stat((db.string() + ".token").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the token file is readable by others";

    const std::string self = "127.0.0.1:" + std::to_string(port);
    const std::string wrong(64, '0');
    const std::string cookie = "Cookie: collector_token_" + std::to_string(port) + "=" + token + "\r\n";
    const std::string batch = uploadBody(R"([{"type":"a","udid":"d"}])");
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        // DNS rebinding: a page of another site whose name now points here.
        {"read, foreign Host", get("/api/events?token=" + token, "attacker.example:" + std::to_string(port)),
         421},
        {"upload, foreign Host", post("attacker.example", batch), 421},
        {"Host that only starts like ours", get("/api/events?token=" + token, "127.0.0.1.attacker.example"),
         421},
        {"Host with two ports", get("/api/events?token=" + token, self + ":1"), 421},
        {"no Host", "GET /api/events?token=" + token + " HTTP/1.0\r\n\r\n", 421},
        {"dashboard without token", get("/", self), 401},
        {"events without token", get("/api/events", self), 401},
        {"summary with a wrong token", get("/api/summary", self, "Authorization: Bearer " + wrong + "\r\n"),
         401},
        {"events, token in the address", get("/api/events?token=" + token, self), 200},
        {"events, bearer token",
         get("/api/events", "localhost:" + std::to_string(port), "Authorization: Bearer " + token + "\r\n"),
         200},
        {"summary, cookie", get("/api/summary", "LOCALHOST", cookie), 200},
        {"upload, no token", post(self, batch), 200},
        {"upload with another field", post(self, batch + "&user=x"), 400},
        {"upload as JSON",
         "POST /eventv5 HTTP/1.1\r\nHost: " + self +
             "\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]",
         415},
    };
    for (const auto& c : cases) {
        const Reply r = roundTrip(port, c.request);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.text;
        // Another origin's page must not read any answer.
        EXPECT_FALSE(r.has("Access-Control-Allow-Origin")) << c.what;
        if (c.status == 401 || c.status == 421) {
            EXPECT_FALSE(r.has("\"events\"")) << c.what;
        }
    }
    // The address with the token sets the cookie the dashboard page's own requests carry.
    const Reply page = roundTrip(port, get("/?token=" + token, self));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.has("Set-Cookie: collector_token_" + std::to_string(port) + "=" + token)) << page.text;
    EXPECT_TRUE(page.has("HttpOnly; SameSite=Strict"));
    // A preflight of another origin is not answered with permission.
    const Reply preflight =
        roundTrip(port, "OPTIONS /eventv5 HTTP/1.1\r\nHost: " + self +
                            "\r\nOrigin: http://evil.example\r\nAccess-Control-Request-Method: "
                            "POST\r\nConnection: close\r\n\r\n");
    EXPECT_FALSE(preflight.has("Access-Control-Allow"));
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM events"), std::vector<std::string>{"1"});

    // The token belongs to the database: the next start on it keeps it.
    collector.stop();
    Collector again(db);
    EXPECT_EQ(again.token(), token);
    EXPECT_EQ(
        roundTrip(again.port(), get("/api/events", "127.0.0.1", "Authorization: Bearer " + token + "\r\n"))
            .status,
        200);
}

TEST_F(CollectorTest, HeadsThatAreTooLongOrNotHttpAreRefusedAtOnce) {
    Collector collector(db);
    const int port = collector.port();
    ASSERT_GT(port, 0);
    std::string manyHeaders;
    for (int i = 0; i < 400; ++i)
        manyHeaders += "X-Pad-" + std::to_string(i) + ": " + std::string(40, 'p') + "\r\n";
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"request line of 9 KiB", get("/api/events?x=" + std::string(9000, 'a'), "127.0.0.1"), 414},
        {"head of 20 KiB", get("/", "127.0.0.1", manyHeaders), 431},
        {"a TLS hello", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundTrip(port, c.request).status, c.status) << c.what;

    // A request line that never ends: refused once it passes the limit, not read on forever.
    Socket endless(port);
    ASSERT_TRUE(endless.ok());
    endless.send("GET /");
    const std::string chunk(64 << 10, 'a');
    std::size_t sent = 0;
    while (sent < (std::size_t{256} << 20) && endless.send(chunk))
        sent += chunk.size();
    EXPECT_LT(sent, std::size_t{256} << 20) << "the collector kept reading an endless request line";
    if (kMemoryBounds) {
        EXPECT_LT(peakKiB(collector.pid()), 64 * 1024);
    }
}

TEST_F(CollectorTest, SlowClientsHoldOnlyTheirOwnConnectionsAndAreCutOff) {
    Collector collector(db);
    const int port = collector.port();
    ASSERT_GT(port, 0);
    const std::string partial = "GET /api/summary HTTP/1.1\r\nHost: 127.0.0.1\r\n";

    // 50 clients, each from an address of its own, that start a request and never finish it:
    // half stay silent, half drip one byte at a time.
    constexpr int kSlow = 50;
    std::vector<std::unique_ptr<Socket>> slow;
    for (int i = 0; i < kSlow; ++i) {
        const std::string from = "127.0.1." + std::to_string(i + 1);
        slow.push_back(std::make_unique<Socket>(port, from.c_str()));
        ASSERT_TRUE(slow.back()->ok()) << from;
        slow.back()->send(partial);
    }
    std::atomic<bool> dripping{true};
    std::thread drip([&] {
        for (int round = 0; dripping && round < 3000; ++round) {
            for (int i = 0; i < kSlow; i += 2)
                slow[static_cast<std::size_t>(i)]->send("X");
            std::this_thread::sleep_for(50ms);
        }
    });

    // Meanwhile everyone else is answered.
    const auto start = Clock::now();
    int answered = 0;
    for (int i = 0; i < 4; ++i)
        answered += roundTrip(port, post("127.0.0.1", uploadBody(R"([{"type":"a"}])"))).status == 200;
    const auto took = Clock::now() - start;
    int held = 0;
    for (auto& s : slow)
        held += s->heldOpen();
    std::printf(
        "[figures] %d of %d slow clients held open while %d of 4 normal requests were answered in %lld ms\n",
        held, kSlow, answered,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_EQ(answered, 4);

    // One address gets a few connections; the rest are refused at once.
    std::vector<std::unique_ptr<Socket>> greedy;
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        greedy.push_back(std::make_unique<Socket>(port, "127.0.2.1"));
        greedy.back()->send(partial);
    }
    // Wait, bounded, for the refusals to arrive; they do not wait for a deadline.
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until) {
        refused = 0;
        for (auto& g : greedy)
            refused += !g->heldOpen();
        if (refused >= 12) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(refused, 12) << "one address holds more than its share";

    // And the slow ones are cut off by their deadline, silent or dripping.
    int open = kSlow;
    const auto cutoff = Clock::now() + 60s;
    while (open > 0 && Clock::now() < cutoff) {
        open = 0;
        for (auto& s : slow)
            open += s->heldOpen();
        std::this_thread::sleep_for(100ms);
    }
    dripping = false;
    drip.join();
    EXPECT_EQ(open, 0) << "slow clients still held after a minute";
    EXPECT_EQ(statusOf(slow[1]->readAll(1s)), 408);
}

TEST_F(CollectorTest, BodiesAreBoundedAndManyLargeUploadsStaySmallInMemory) {
    const auto errors = dir / "stderr.txt";
    Collector collector(db, {}, errors);
    const int port = collector.port();
    ASSERT_GT(port, 0);
    const pid_t pid = collector.pid();

    // A body larger than the client ever sends is refused before it is read.
    Socket declared(port);
    declared.send(
        "POST /eventv5 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded"
        "\r\nContent-Length: 32505856\r\n\r\n");
    EXPECT_EQ(statusOf(declared.readAll()), 413);

    // A body that ends before its length is an unfinished upload (to be sent again), not a bad one.
    Socket cut(port);
    cut.send("POST /eventv5 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded"
             "\r\nContent-Length: 1000\r\n\r\ndatas=%5B%7B");
    cut.finish();
    EXPECT_EQ(statusOf(cut.readAll()), 408);

    // 12 clients send 31 MiB each without saying how much (chunked): each is cut off at the cap.
    std::vector<std::thread> big;
    std::atomic<int> bigRefused{0};
    for (int i = 0; i < 12; ++i)
        big.emplace_back([&, i] {
            const std::string from = "127.0.3." + std::to_string(i + 1);
            Socket s(port, from.c_str());
            s.send(
                "POST /eventv5 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded"
                "\r\nTransfer-Encoding: chunked\r\n\r\n");
            const std::string chunk = "100000\r\n" + std::string(0x100000, 'a') + "\r\n";
            for (int m = 0; m < 31 && s.send(chunk); ++m) {
            }
            bigRefused += statusOf(s.readAll(10s)) == 413;
        });
    for (auto& t : big)
        t.join();
    EXPECT_EQ(bigRefused, 12);
    const long afterBig = peakKiB(pid);

    // 50 uploads of the largest batch the client sends, all at once: all stored.
    std::string json = "[";
    int events = 0;
    while (true) {
        const std::string e = (events ? "," : "") + std::string(R"({"type":"pad","n":)") +
                              std::to_string(events) + R"(,"pad":")" + std::string(1000, 'p') + "\"}";
        if (uploadBody(json + e + "]").size() > (std::size_t{512} << 10)) break;
        json += e;
        ++events;
    }
    json += "]";
    const std::string body = uploadBody(json);
    std::vector<std::thread> uploads;
    std::atomic<int> stored{0};
    for (int i = 0; i < 50; ++i)
        uploads.emplace_back([&, i] {
            const std::string from = "127.0.4." + std::to_string(i + 1);
            const Reply r = roundTrip(port, post("127.0.0.1", body), from.c_str());
            stored += r.status == 200;
        });
    for (auto& t : uploads)
        t.join();
    EXPECT_EQ(stored, 50) << readText(errors);
    const long afterUploads = peakKiB(pid);
    std::printf("[figures] collector peak memory: %ld KiB after 12 cut-off 31 MiB bodies, %ld KiB after 50 "
                "concurrent uploads of %zu bytes (%d events each)\n",
                afterBig, afterUploads, body.size(), events);
    if (kMemoryBounds) {
        EXPECT_LT(afterBig, 100 * 1024);
        EXPECT_LT(afterUploads, 200 * 1024);
    }
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM batches"), std::vector<std::string>{"50"});
}

TEST_F(CollectorTest, TheDatabaseStopsGrowingAtItsLimitWithOneLine) {
    const auto errors = dir / "stderr.txt";
    Collector collector(db, {"--max-db-bytes", "1048576"}, errors);
    const int port = collector.port();
    ASSERT_GT(port, 0);
    const std::string body = uploadBody(R"([{"type":"pad","pad":")" + std::string(100'000, 'p') + "\"}]");
    int accepted = 0;
    int full = 0;
    for (int i = 0; i < 40; ++i) {
        const int status = roundTrip(port, post("127.0.0.1", body)).status;
        accepted += status == 200;
        full += status == 507;
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(full, 1);
    EXPECT_EQ(accepted + full, 40);
    collector.stop();
    EXPECT_EQ(count(readText(errors), "reached its size limit of 1048576 bytes"), 1u) << readText(errors);
    EXPECT_LE(std::filesystem::file_size(db), std::size_t{1} << 20);
    // What was accepted is all there.
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM batches"), std::vector<std::string>{std::to_string(accepted)});
}

#endif

} // namespace
} // namespace sb
