#pragma once

// The collector's dashboard: a page at "/" that shows what the collector has stored, and the
// JSON it is drawn from, read from the collector's SQLite database over a read-only connection
// of its own.
//
//   GET /                  the page (dashboard.css and dashboard.js beside it)
//   GET /api/summary       totals, sessions, events per type over receive time, clock skew,
//                          days (active devices, sessions, ads), level funnel with one outcome
//                          per stage start, retention days, A/B groups, versions;
//                          ?version=V&from=YYYY-MM-DD&to=YYYY-MM-DD (received, UTC, inclusive)
//   GET /api/events        the last events, newest first; ?limit=N (1-500, default 50), ?type=T

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

struct sqlite3;
namespace httplib {
class Server;
}

namespace sb::collector {

class Dashboard {
public:
    Dashboard();
    ~Dashboard();
    Dashboard(const Dashboard&) = delete;
    Dashboard& operator=(const Dashboard&) = delete;

    // Opens the database that the collector's store has created.
    bool open(const std::filesystem::path& db, std::string& error);
    // Adds the page and its data to the server's routes.
    void mount(httplib::Server& server);

    // Which events a summary counts: of one version, received in a time range [fromMs, toMs).
    struct Filter {
        std::optional<std::string> version;
        std::optional<long long> fromMs;
        std::optional<long long> toMs;
    };
    // What /api/summary answers. `bucketSeconds` 0 picks a bucket that gives at most about 60
    // bars over the time range the events were received in.
    nlohmann::json summary(long long bucketSeconds, const Filter& filter, std::string& error);
    // What /api/events answers.
    nlohmann::json lastEvents(int limit, const std::optional<std::string>& type, std::string& error);

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Closer> db_;
    std::mutex mutex_;
};

} // namespace sb::collector
