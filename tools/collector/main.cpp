// A local collection endpoint: accepts analytics batches the way the real endpoint does and keeps
// them in an SQLite database, with switches to misbehave for tests.
//
//   collector [--host 127.0.0.1] [--port N] [--db PATH] [--fail-status CODE] [--delay-ms N]
//             [--drop] [--garbage] [--cut-body] [--max-requests N] [--max-body-bytes N]
//             [--max-db-bytes N] [--allow-host NAME]... [--serve DIR] [--log-files]
//             [--tls-cert PEM --tls-key PEM]
//
// Prints "listening on PORT" on stdout once it accepts connections (--port 0 picks a free port),
// then "dashboard URL": the dashboard's address with the database's token in it.
// POST /eventv5 with the form field "datas" holding a JSON array of objects stores the raw batch
// in table "batches" and each object in table "events", and answers 200; anyone may upload, but
// only that form. GET / is a dashboard of what is stored (Dashboard.h); it and its data need the
// token (Access.h), which is kept in the file PATH.token beside the database. --serve DIR serves
// the files directly in DIR (the browser build's staging folder, StaticFiles.h) under /game/, so
// that the page and its uploads share one origin (--log-files: a line per file answered); no other origin is
// let in (no CORS). Every request must name this server in its Host header (--allow-host adds a name). Slow
// or oversized requests are cut off (Guard.h), and the database stops growing at --max-db-bytes (1 GiB unless
// given).

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Access.h"
#include "Dashboard.h"
#include "Guard.h"
#include "StaticFiles.h"
#include "Upload.h"

namespace sb::collector {
namespace {

struct Config {
    std::string host = "127.0.0.1";
    int port = 0;
    std::filesystem::path db;
    int failStatus = 0;
    int delayMs = 0;
    bool drop = false;
    bool garbage = false;
    bool cutBody = false;
    long maxRequests = 0;
    std::size_t maxBodyBytes = kMaxUploadBodyBytes;
    std::size_t maxDbBytes = std::size_t{1} << 30;
    std::vector<std::string> allowHosts;
    std::filesystem::path serve;
    bool logFiles = false;
    std::filesystem::path tlsCert;
    std::filesystem::path tlsKey;
};

// Worker threads: more than the connections a few slow clients may hold (GuardLimits), so that
// the others are answered meanwhile.
constexpr std::size_t kWorkers = 64;

constexpr const char* kUsage =
    "usage: collector [--host ADDR] [--port N] [--db PATH] [--fail-status CODE] [--delay-ms N] [--drop]\n"
    "                 [--garbage] [--cut-body] [--max-requests N] [--max-body-bytes N] [--max-db-bytes N]\n"
    "                 [--allow-host NAME]... [--serve DIR] [--log-files] [--tls-cert PEM --tls-key PEM]\n";

template <class T>
bool parseNumber(std::string_view text, T& out, T min, T max) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return false;
    out = value;
    return true;
}

bool parseArgs(int argc, char** argv, Config& config, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        auto next = [&](std::string_view& value) {
            if (i + 1 >= argc) {
                error = std::string(flag) + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        std::string_view value;
        bool ok = true;
        if (flag == "--drop") {
            config.drop = true;
            continue;
        }
        if (flag == "--log-files") {
            config.logFiles = true;
            continue;
        }
        if (flag == "--garbage" || flag == "--cut-body") {
            (flag == "--garbage" ? config.garbage : config.cutBody) = true;
            continue;
        }
        if (!next(value)) return false;
        if (flag == "--host") {
            config.host = std::string(value);
        } else if (flag == "--port") {
            ok = parseNumber(value, config.port, 0, 65535);
        } else if (flag == "--db") {
            config.db = std::string(value);
        } else if (flag == "--serve") {
            config.serve = std::string(value);
        } else if (flag == "--tls-cert") {
            config.tlsCert = std::string(value);
        } else if (flag == "--tls-key") {
            config.tlsKey = std::string(value);
        } else if (flag == "--fail-status") {
            ok = parseNumber(value, config.failStatus, 100, 599);
        } else if (flag == "--delay-ms") {
            ok = parseNumber(value, config.delayMs, 0, 600'000);
        } else if (flag == "--max-requests") {
            ok = parseNumber(value, config.maxRequests, 0L, 1'000'000'000L);
        } else if (flag == "--max-body-bytes") {
            ok = parseNumber<std::size_t>(value, config.maxBodyBytes, 1, std::size_t{64} << 20);
        } else if (flag == "--max-db-bytes") {
            ok = parseNumber<std::size_t>(value, config.maxDbBytes, std::size_t{64} << 10,
                                          std::size_t{1} << 40);
        } else if (flag == "--allow-host") {
            ok = !hostName(value).empty();
            if (ok) config.allowHosts.emplace_back(value);
        } else {
            error = "unknown flag " + std::string(flag);
            return false;
        }
        if (!ok) {
            error = "bad value for " + std::string(flag) + ": " + std::string(value);
            return false;
        }
    }
    return true;
}

std::filesystem::path defaultDbPath() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::current_path() : exe.parent_path()) / "collector.sqlite";
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The batches and events received, in a database that tests and developers can query.
class EventStore {
public:
    bool open(const std::filesystem::path& path, std::size_t maxBytes, std::string& error) {
        sqlite3* handle = nullptr;
        if (sqlite3_open_v2(path.c_str(), &handle,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            error =
                "cannot open " + path.string() + ": " + (handle ? sqlite3_errmsg(handle) : "out of memory");
            sqlite3_close(handle);
            return false;
        }
        db_.reset(handle);
        sqlite3_busy_timeout(handle, 5000);
        return exec("PRAGMA journal_mode=WAL", error) && limitSize(maxBytes, error) &&
               exec("CREATE TABLE IF NOT EXISTS batches(id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL,"
                    " datas TEXT NOT NULL)",
                    error) &&
               exec("CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, batch_id INTEGER NOT NULL"
                    " REFERENCES batches(id), position INTEGER NOT NULL, type TEXT, event TEXT NOT NULL)",
                    error);
    }

    // Stores a batch whole or not at all; `full` tells a refusal for the size limit.
    bool store(const std::string& datas, const nlohmann::ordered_json& events, std::string& error,
               bool& full) {
        const std::lock_guard lock(mutex_);
        full = false;
        if (!exec("BEGIN", error)) return false;
        const bool ok = insertAll(datas, events, error);
        std::string ignored;
        full = sqlite3_errcode(db_.get()) == SQLITE_FULL;
        if (!exec(ok ? "COMMIT" : "ROLLBACK", ok ? error : ignored)) {
            full = full || sqlite3_errcode(db_.get()) == SQLITE_FULL;
            if (ok) exec("ROLLBACK", ignored);
            return false;
        }
        return ok;
    }

private:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    struct Finalizer {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

    bool exec(const char* sql, std::string& error) {
        char* message = nullptr;
        if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
            error = std::string(sql) + ": " + (message ? message : "failed");
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    // The database does not grow beyond `maxBytes`: a batch that would is refused whole.
    bool limitSize(std::size_t maxBytes, std::string& error) {
        sqlite3_stmt* raw = nullptr;
        long long pageSize = 4096;
        if (sqlite3_prepare_v2(db_.get(), "PRAGMA page_size", -1, &raw, nullptr) == SQLITE_OK &&
            sqlite3_step(raw) == SQLITE_ROW)
            pageSize = sqlite3_column_int64(raw, 0);
        sqlite3_finalize(raw);
        const std::string sql =
            "PRAGMA max_page_count=" +
            std::to_string(std::max<long long>(1, static_cast<long long>(maxBytes) / pageSize));
        return exec(sql.c_str(), error);
    }

    Statement prepare(const char* sql, std::string& error) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql, -1, &s, nullptr) != SQLITE_OK)
            error = sqlite3_errmsg(db_.get());
        return Statement(s);
    }

    bool step(sqlite3_stmt* s, std::string& error) {
        if (sqlite3_step(s) != SQLITE_DONE) {
            error = sqlite3_errmsg(db_.get());
            return false;
        }
        return true;
    }

    bool insertAll(const std::string& datas, const nlohmann::ordered_json& events, std::string& error) {
        Statement batch = prepare("INSERT INTO batches(received_ms, datas) VALUES(?, ?)", error);
        if (!batch) return false;
        sqlite3_bind_int64(batch.get(), 1, nowMs());
        sqlite3_bind_text(batch.get(), 2, datas.data(), static_cast<int>(datas.size()), SQLITE_STATIC);
        if (!step(batch.get(), error)) return false;
        const sqlite3_int64 batchId = sqlite3_last_insert_rowid(db_.get());

        Statement event =
            prepare("INSERT INTO events(batch_id, position, type, event) VALUES(?, ?, ?, ?)", error);
        if (!event) return false;
        int position = 0;
        for (const auto& e : events) {
            const std::string text = e.dump();
            sqlite3_reset(event.get());
            sqlite3_bind_int64(event.get(), 1, batchId);
            sqlite3_bind_int(event.get(), 2, position++);
            const auto type = e.find("type");
            if (type != e.end() && type->is_string()) {
                const auto& name = type->get_ref<const std::string&>();
                sqlite3_bind_text(event.get(), 3, name.data(), static_cast<int>(name.size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(event.get(), 3);
            }
            sqlite3_bind_text(event.get(), 4, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            if (!step(event.get(), error)) return false;
        }
        return true;
    }

    std::unique_ptr<sqlite3, Closer> db_;
    std::mutex mutex_;
};

// Answers that are not a whole HTTP response. --drop: reads the request head, then closes the
// connection without a word. --garbage: answers bytes that are not HTTP. --cut-body: a 200 head
// that promises a body, half of it, then the connection closes.
class DroppingServer : public httplib::Server {
public:
    enum class Mode { Drop, Garbage, CutBody };
    DroppingServer(Mode mode, std::function<void()> onRequest)
        : mode_(mode), onRequest_(std::move(onRequest)) {}

private:
    bool process_and_close_socket(socket_t sock) override {
        std::string head;
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{sock, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        misbehave(sock);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        onRequest_();
        return true;
    }
    void misbehave(socket_t sock) const {
        const char* reply = "";
        if (mode_ == Mode::Garbage) reply = "SSH-2.0-not-a-web-server\r\n\r\n";
        if (mode_ == Mode::CutBody) reply = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nstored 1 ev";
        (void)!::send(sock, reply, std::strlen(reply), MSG_NOSIGNAL);
        std::fprintf(stderr, "collector: %s\n",
                     mode_ == Mode::Drop
                         ? "dropped a connection"
                         : (mode_ == Mode::Garbage ? "answered garbage" : "cut a body short"));
    }
    Mode mode_;
    std::function<void()> onRequest_;
};

void answer(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain");
    std::fprintf(stderr, "collector: %d %s\n", status, text.c_str());
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool everyInterface(std::string_view host) {
    return host.empty() || host == "0.0.0.0" || host == "::" || host == "[::]";
}

int run(const Config& config) {
    EventStore store;
    std::string error;
    if (!store.open(config.db, config.maxDbBytes, error)) {
        std::fprintf(stderr, "collector: %s\n", error.c_str());
        return 1;
    }
    std::string token;
    if (!loadOrCreateToken(config.db, token, error)) {
        std::fprintf(stderr, "collector: no token for the dashboard: %s\n", error.c_str());
        return 1;
    }
    const HostNames hosts(config.host, config.allowHosts);

    std::unique_ptr<httplib::Server> server;
    std::atomic<long> requests{0};
    auto counted = [&] {
        if (config.maxRequests > 0 && ++requests >= config.maxRequests) server->stop();
    };
    const GuardLimits limits;
    if (config.drop || config.garbage || config.cutBody) {
        using Mode = DroppingServer::Mode;
        server = std::make_unique<DroppingServer>(
            config.drop ? Mode::Drop : (config.garbage ? Mode::Garbage : Mode::CutBody), counted);
    } else if (!config.tlsCert.empty()) {
        // https, for a phone's browser: only a secure page may keep a service worker and upload
        // beyond loopback. The head checks of GuardedServer cannot look inside TLS; the library's
        // own limits hold here (request line and header sizes, read and write timeouts), and a
        // connection serves a few requests, as the handshake is the costly part on a phone.
        auto tls = std::make_unique<httplib::SSLServer>(config.tlsCert.c_str(), config.tlsKey.c_str());
        if (!tls->is_valid()) {
            std::fprintf(stderr, "collector: cannot use the certificate %s with the key %s\n",
                         config.tlsCert.c_str(), config.tlsKey.c_str());
            return 1;
        }
        tls->set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.ioTimeout).count());
        tls->set_write_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.ioTimeout).count());
        tls->set_keep_alive_max_count(8);
        tls->set_keep_alive_timeout(5);
        tls->set_payload_max_length(std::max(config.maxBodyBytes + 1, std::size_t{4} << 20));
        server = std::move(tls);
    } else {
        server = std::make_unique<GuardedServer>(limits);
        server->set_payload_max_length(std::max(config.maxBodyBytes + 1, std::size_t{4} << 20));
    }
    // The library wants a queue it owns and deletes.
    server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };

    int port = config.port;
    if (port == 0) {
        port = server->bind_to_any_port(config.host);
        if (port < 0) {
            std::fprintf(stderr, "collector: cannot listen on %s\n", config.host.c_str());
            return 1;
        }
    } else if (!server->bind_to_port(config.host, port)) {
        std::fprintf(stderr, "collector: cannot listen on %s:%d\n", config.host.c_str(), port);
        return 1;
    }
    if (auto* guarded = dynamic_cast<GuardedServer*>(server.get())) guarded->widenBacklog(512);
    const std::string cookieName = "collector_token_" + std::to_string(port);

    // Before any route: a request must name this server, and anything but an upload or a file of
    // the browser build needs the token. A token given in the address becomes a cookie of this
    // server's origin, so that the dashboard page's own requests carry it.
    server->set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        if (!hosts.allowed(host)) {
            answer(res, 421,
                   host.empty() ? "a Host header is needed" : "this server is not " + hostName(host));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.path == "/eventv5" || req.path == "/game" || startsWith(req.path, "/game/"))
            return httplib::Server::HandlerResponse::Unhandled;
        const std::string query = req.get_param_value("token");
        const std::string given = requestToken(query, req.get_header_value("Authorization"),
                                               req.get_header_value("Cookie"), cookieName);
        if (!sameToken(given, token)) {
            answer(res, 401,
                   given.empty() ? "the dashboard needs the token: open the address the collector printed"
                                 : "wrong token");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!query.empty())
            res.set_header("Set-Cookie", cookieName + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The browser build under /game/: the files of one staging folder (StaticFiles.h).
    StaticFiles files;
    if (!config.serve.empty()) {
        if (!files.open(config.serve, error)) {
            std::fprintf(stderr, "collector: %s\n", error.c_str());
            return 1;
        }
        files.logAnswers(config.logFiles);
        files.mount(*server, "/game");
    }

    // The page at "/" that shows what is stored.
    Dashboard dashboard;
    if (!dashboard.open(config.db, error)) {
        std::fprintf(stderr, "collector: %s\n", error.c_str());
        return 1;
    }
    dashboard.mount(*server);

    // Counted for the closing line; requests are handled one at a time by the listener threads.
    std::atomic<std::size_t> storedEvents{0};
    std::atomic<std::size_t> storedBatches{0};
    std::atomic<bool> fullReported{false};
    // One batch at a time is decoded, parsed and stored, so that many large uploads at once hold
    // their bodies but only one tree of events.
    std::mutex parsing;

    // Read through a content reader: the library's own form parsing refuses bodies over 8 KiB.
    server->Post("/eventv5", [&](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
        std::size_t declared = 0;
        const std::string length = req.get_header_value("Content-Length");
        const bool hasLength = !length.empty() && parseNumber<std::size_t>(length, declared, 0, SIZE_MAX);
        if (hasLength && declared > config.maxBodyBytes) {
            // Refused before a byte of it is read.
            answer(res, 413, "body larger than " + std::to_string(config.maxBodyBytes) + " bytes");
            counted();
            return;
        }
        std::string body;
        body.reserve(hasLength ? declared : 0);
        bool tooLarge = false;
        bool tooSlow = false;
        const auto deadline = std::chrono::steady_clock::now() + limits.bodyDeadline;
        const bool whole = reader([&](const char* data, std::size_t n) {
            if (body.size() + n > config.maxBodyBytes) {
                tooLarge = true;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                tooSlow = true;
                return false;
            }
            body.append(data, n);
            return true;
        });
        if (config.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(config.delayMs));
        if (tooLarge) {
            answer(res, 413, "body larger than " + std::to_string(config.maxBodyBytes) + " bytes");
        } else if (tooSlow) {
            answer(res, 408, "body not complete in time");
        } else if (!whole || (hasLength && body.size() != declared)) {
            // The client went quiet or away in the middle: not a bad batch, an unfinished one.
            answer(res, 408, "body ended after " + std::to_string(body.size()) + " bytes");
        } else if (config.failStatus != 0) {
            if (config.failStatus / 100 == 3) res.set_header("Location", "/moved/eventv5");
            answer(res, config.failStatus, "simulated failure");
        } else {
            const std::lock_guard lock(parsing);
            UploadCheck check = checkUpload(req.get_header_value("Content-Type"), body);
            std::string().swap(body);
            std::string storeError;
            bool full = false;
            if (check.status != 200) {
                answer(res, check.status, check.problem);
            } else if (!store.store(check.datas, check.events, storeError, full)) {
                if (full) {
                    res.status = 507;
                    res.set_content("the collector's database is full\n", "text/plain");
                    if (!fullReported.exchange(true))
                        std::fprintf(
                            stderr,
                            "collector: the database reached its size limit of %zu bytes; uploads are "
                            "refused from now on (--max-db-bytes)\n",
                            config.maxDbBytes);
                } else {
                    answer(res, 500, "cannot store: " + storeError);
                }
            } else {
                storedEvents += check.events.size();
                ++storedBatches;
                answer(res, 200, "stored " + std::to_string(check.events.size()) + " events");
            }
        }
        counted();
    });

    std::printf("listening on %d\n", port);
    const std::string shown =
        everyInterface(config.host) || hosts.allowed("localhost")
            ? "127.0.0.1"
            : (config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host);
    std::printf("dashboard %s://%s:%d/?token=%s\n", config.tlsCert.empty() ? "http" : "https", shown.c_str(),
                port, token.c_str());
    std::fflush(stdout);

    // SIGINT and SIGTERM end the run cleanly; the waiter thread turns them into a stop().
    std::atomic<bool> listenDone{false};
    std::thread waiter([&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        int received = 0;
        sigwait(&set, &received);
        // stop() does nothing before the listen loop has started; a signal may come that early.
        while (!listenDone) {
            server->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool listened = server->listen_after_bind();
    listenDone = true;
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::printf("received %zu events in %zu batches\n", storedEvents.load(), storedBatches.load());
    std::fflush(stdout);
    return listened ? 0 : 1;
}

} // namespace
} // namespace sb::collector

int main(int argc, char** argv) {
    using namespace sb::collector;
    Config config;
    std::string error;
    if (!parseArgs(argc, argv, config, error)) {
        std::fprintf(stderr, "collector: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (config.tlsCert.empty() != config.tlsKey.empty()) {
        std::fprintf(stderr, "collector: --tls-cert and --tls-key go together\n%s", kUsage);
        return 2;
    }
    if (config.db.empty()) config.db = defaultDbPath();
    // Blocked here, before any thread exists, so that every thread inherits the mask and only
    // the waiter receives them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return run(config);
}
