#pragma once

// The local collection endpoint (tools/collector) as a child process on a free loopback port,
// and a reader of what it stored.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sb {

#ifdef SANDBAG_COLLECTOR_PATH

using namespace std::chrono_literals;

// The local collection endpoint as a child process on a free loopback port.
class Collector {
public:
    // `errors`: a file that takes the collector's stderr (inherited when empty).
    explicit Collector(const std::filesystem::path& db, std::vector<std::string> flags = {},
                       const std::filesystem::path& errors = {})
        : db_(db) {
        std::vector<std::string> args = {SANDBAG_COLLECTOR_PATH, "--port", "0", "--db", db.string()};
        args.insert(args.end(), flags.begin(), flags.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (!errors.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                             0644);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            pid_ = -1;
            close(out[0]);
            return;
        }
        out_ = out[0];
        port_ = readPort();
    }
    ~Collector() {
        stop();
        if (out_ >= 0) close(out_);
    }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/eventv5"; }
    // The token that reads of the dashboard and its data need: the collector keeps it in a file
    // beside its database.
    std::string token() const {
        std::string text;
        if (FILE* f = std::fopen((db_.string() + ".token").c_str(), "r")) {
            char buffer[128] = {};
            if (std::fgets(buffer, sizeof buffer, f)) text = buffer;
            std::fclose(f);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    // Ends the process; answers its exit status.
    int stop() {
        if (pid_ <= 0) return exitStatus_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus_;
    }
    // Waits for the process to end on its own (--max-requests).
    std::optional<int> waitExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exitStatus_;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

private:
    int readPort() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[128];
            const ssize_t got = read(out_, buffer, sizeof buffer);
            if (got <= 0) break;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        int port = 0;
        if (std::sscanf(line.c_str(), "listening on %d", &port) != 1) return 0;
        return port;
    }

    std::filesystem::path db_;
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    int exitStatus_ = -1;
};

// The first column of every row of a query against the collector's database.
inline std::vector<std::string> column(const std::filesystem::path& db, const char* sql) {
    std::vector<std::string> rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            rows.emplace_back(
                text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)))
                     : std::string("NULL"));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

#endif

} // namespace sb
