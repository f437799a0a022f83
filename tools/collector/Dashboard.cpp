/*
 * Serves a web dashboard over a read-only SQLite connection to the stored events and batches.
 * mount() registers the page's assets and two JSON routes, whose handlers check the request
 * parameters, call summary() or lastEvents(), and send the result or an error body. Both methods
 * build their SQL from constant fragments, run it through query() and gather the rows as JSON,
 * with a null result meaning failure and `error` holding the reason. One mutex guards the
 * connection, as the server may run handlers on several threads. open() has to succeed before the
 * first request, and the Dashboard has to outlive the server, since the handlers keep `this`.
 */
#include "Dashboard.h"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include <httplib.h>
#include <sqlite3.h>

#include "DashboardAssets.h"

namespace sb::collector {
namespace {

// Lets unique_ptr finalize a prepared statement on every way out of query(), including an
// exception thrown by a row callback. A statement left open would keep sqlite3_close() from
// closing the connection.
struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// When an event happened: its own "time" (milliseconds since 1970, as the client writes it), or
// when its batch arrived if it has none.
constexpr std::string_view kEventTime =
    "CASE WHEN json_type(e.event, '$.time') IN ('integer', 'real')"
    " THEN CAST(json_extract(e.event, '$.time') AS INTEGER) ELSE b.received_ms END";

// The device an event came from; events without one are not counted as a device.
constexpr std::string_view kDevice = "NULLIF(json_extract(e.event, '$.udid'), '')";

// Turns one cell into JSON by the type SQLite stored, so the same column may give a number in one
// row and a string or null in another. The type is asked first because reading a cell as text may
// convert it.
nlohmann::json column(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, i);
    case SQLITE_NULL:
        return nullptr;
    default: {
        // The text is fetched before its byte count, so that the count belongs to the converted
        // UTF-8 form. The string copies it, since SQLite's pointer dies with the next step, and
        // the explicit length keeps embedded zero bytes. Blobs take this path too.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }
    }
}

// Runs one query with its parameters bound, handing each row to `row`.
template <class Row>
bool query(sqlite3* db, const std::string& sql, std::string& error, Row&& row,
           const std::function<void(sqlite3_stmt*)>& bind = {}) {
    // Request values reach the SQL through `bind` and numbered parameters, not by joining strings.
    // If a step fails midway, `row` has already seen the earlier rows, so callers must drop what
    // they gathered when this returns false.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const Statement s(raw);
    if (bind) bind(s.get());
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        row(s.get());
    if (rc != SQLITE_DONE) {
        // The message is copied while the statement is still alive: finalizing comes at return,
        // and later calls on the connection may replace the text.
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// Wraps an SQL fragment so that it can be joined with +, which does not accept a string literal
// and a string_view.
std::string str(std::string_view v) {
    return std::string(v);
}

// The smallest of a few round bucket sizes that cuts the range into at most `maxBars` bars.
// In doubles: stored times are whatever the clients sent, and the range of two extreme ones does
// not fit a 64-bit integer.
long long pickBucket(double rangeMs, double maxBars) {
    constexpr std::array<long long, 10> kSeconds = {60,       300,   900,       3600,       3 * 3600,
                                                    6 * 3600, 86400, 7 * 86400, 30 * 86400, 365 * 86400};
    // The comparison is strict: one hour is 3,600,000 ms, which gives exactly 60 bars of 60 s, so
    // with maxBars 60 the next size, 300 s, is taken with 12 bars. A range of zero gets the
    // smallest size.
    for (const long long s : kSeconds)
        if (rangeMs / (static_cast<double>(s) * 1000) < maxBars) return s;
    // Beyond a year, doublings of it, up to where the bucket in milliseconds still fits.
    long long s = kSeconds.back();
    // The last doubling starts below 2^50, so the result stays below 2^51 seconds. Times 1000 that
    // is under 2^61, which leaves room for the sum of two such values in the timeline query.
    while (s < (1LL << 50) && rangeMs / (static_cast<double>(s) * 1000) >= maxBars)
        s *= 2;
    return s;
}

// Parses the whole text as a number within min and max, both included. Empty text, an overflow, a
// leading space or plus sign, and trailing characters as in "12x" all give nullopt, so a handler
// can answer 400 instead of using half a value.
template <class T>
std::optional<T> number(const std::string& text, T min, T max) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// The figures change as events arrive, so browsers are told not to keep the answer.
void json(httplib::Response& res, const nlohmann::json& body) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json");
}

void failure(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    json(res, {{"error", text}});
}

} // namespace

void Dashboard::Closer::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

Dashboard::Dashboard() = default;
Dashboard::~Dashboard() = default;

bool Dashboard::open(const std::filesystem::path& db, std::string& error) {
    sqlite3* handle = nullptr;
    // Read-only mode neither creates a missing database nor changes an existing one.
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It carries the message, so
        // it is read first and closed afterwards; closing a null handle does nothing.
        error = "dashboard cannot open " + db.string() + ": " +
                (handle ? sqlite3_errmsg(handle) : "out of memory");
        sqlite3_close(handle);
        return false;
    }
    db_.reset(handle);
    // A query that meets a lock held by another connection retries for up to 5 seconds before it
    // fails as busy.
    sqlite3_busy_timeout(handle, 5000);
    return true;
}

nlohmann::json Dashboard::summary(long long bucketSeconds, std::string& error) {
    // Held across all the queries, so that another request cannot run on this connection between a
    // failed call and the reading of its error message.
    const std::lock_guard lock(mutex_);
    sqlite3* db = db_.get();
    const std::string from = " FROM events e JOIN batches b ON b.id = e.batch_id";
    nlohmann::json out;

    nlohmann::json totals = {{"events", 0}, {"batches", 0}, {"devices", 0}};
    bool ok = query(db,
                    "SELECT COUNT(*), COUNT(DISTINCT " + str(kDevice) + "), MIN(" + str(kEventTime) +
                        "), MAX(" + str(kEventTime) + ")" + from,
                    error, [&](sqlite3_stmt* s) {
                        totals["events"] = column(s, 0);
                        totals["devices"] = column(s, 1);
                        totals["firstEventMs"] = column(s, 2);
                        totals["lastEventMs"] = column(s, 3);
                    });
    // The `ok &&` skips later queries after a failure, which keeps the first error message.
    ok = ok && query(db, "SELECT COUNT(*), MAX(received_ms) FROM batches", error, [&](sqlite3_stmt* s) {
             totals["batches"] = column(s, 0);
             totals["lastReceivedMs"] = column(s, 1);
         });
    if (!ok) return nullptr;
    out["totals"] = totals;

    // Events per type, in total and per time bucket (buckets start at whole multiples of the
    // bucket size since 1970, in UTC).
    long long first = totals["firstEventMs"].is_number() ? totals["firstEventMs"].get<long long>() : 0;
    long long last = totals["lastEventMs"].is_number() ? totals["lastEventMs"].get<long long>() : 0;
    // Zero or less asks for an automatic size. The ends are converted before subtracting, as the
    // difference of two long longs could overflow.
    if (bucketSeconds <= 0)
        bucketSeconds = pickBucket(static_cast<double>(last) - static_cast<double>(first), 60);
    nlohmann::json types = nlohmann::json::array();
    ok = query(db, "SELECT e.type, COUNT(*)" + from + " GROUP BY e.type ORDER BY COUNT(*) DESC, e.type",
               error, [&](sqlite3_stmt* s) {
                   types.push_back({{"type", column(s, 0)}, {"count", column(s, 1)}});
               });
    nlohmann::json buckets = nlohmann::json::array();
    // SQLite's % keeps the sign of the left operand, so the size is added and % taken again to
    // round down for times before 1970 too. With 60000 ms buckets, 125000 starts at 120000, and -1
    // gives a remainder of 59999 and starts at -60000.
    ok = ok && query(
                   db,
                   "SELECT (t - (t % ?1 + ?1) % ?1) AS start, type, COUNT(*) FROM (SELECT e.type AS type, " +
                       str(kEventTime) + " AS t" + from + ") GROUP BY start, type ORDER BY start, type",
                   error,
                   [&](sqlite3_stmt* s) {
                       // Rows come sorted by start, so comparing with the last bucket is enough to
                       // group them. Buckets without events are left out, not sent as zeros.
                       const auto start = sqlite3_column_int64(s, 0);
                       if (buckets.empty() || buckets.back()["start"] != start)
                           buckets.push_back({{"start", start}, {"counts", nlohmann::json::array()}});
                       buckets.back()["counts"].push_back({{"type", column(s, 1)}, {"count", column(s, 2)}});
                   },
                   [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, bucketSeconds * 1000); });
    if (!ok) return nullptr;
    out["timeline"] = {{"bucketSeconds", bucketSeconds}, {"types", types}, {"buckets", buckets}};

    // Per level, how often it was started, won and lost, and by how many devices.
    nlohmann::json funnel = nlohmann::json::array();
    // Each comparison yields 1 or 0, so SUM counts the matches. The CASE has no ELSE and gives
    // NULL for other types, which COUNT(DISTINCT) ignores. Sorting by the REAL value puts level
    // "10" after "2", and events without a level come last as one group.
    ok = query(db,
               "SELECT json_extract(e.event, '$.level_id') AS level,"
               " SUM(e.type = 'level_start'), SUM(e.type = 'level_success'), SUM(e.type = 'level_failed'),"
               " COUNT(DISTINCT CASE WHEN e.type = 'level_start' THEN " +
                   str(kDevice) + " END)" + from +
                   " WHERE e.type IN ('level_start', 'level_success', 'level_failed')"
                   " GROUP BY level ORDER BY level IS NULL, CAST(level AS REAL), level",
               error, [&](sqlite3_stmt* s) {
                   funnel.push_back({{"level", column(s, 0)},
                                     {"start", column(s, 1)},
                                     {"success", column(s, 2)},
                                     {"failed", column(s, 3)},
                                     {"startDevices", column(s, 4)}});
               });
    if (!ok) return nullptr;
    out["funnel"] = funnel;

    // Installs, and the retention days reported after them.
    nlohmann::json retention = {{"installs", 0}, {"installDevices", 0}, {"days", nlohmann::json::array()}};
    ok = query(db,
               "SELECT COUNT(*), COUNT(DISTINCT " + str(kDevice) + ")" + from + " WHERE e.type = 'install'",
               error, [&](sqlite3_stmt* s) {
                   retention["installs"] = column(s, 0);
                   retention["installDevices"] = column(s, 1);
               });
    // Grouped by the reported day and sorted like the levels above: by numeric value, with a
    // missing day last.
    ok = ok &&
         query(db,
               "SELECT json_extract(e.event, '$.retention_day') AS day, COUNT(*), COUNT(DISTINCT " +
                   str(kDevice) + ")" + from +
                   " WHERE e.type = 'retention' GROUP BY day ORDER BY day IS NULL, CAST(day AS REAL), day",
               error, [&](sqlite3_stmt* s) {
                   retention["days"].push_back(
                       {{"day", column(s, 0)}, {"events", column(s, 1)}, {"devices", column(s, 2)}});
               });
    if (!ok) return nullptr;
    out["retention"] = retention;
    return out;
}

// Newest means the highest row id, not the latest event time, which the clients supply. `limit`
// must not be negative, because SQLite reads that as no limit; the route passes 1 to 500.
nlohmann::json Dashboard::lastEvents(int limit, const std::optional<std::string>& type, std::string& error) {
    const std::lock_guard lock(mutex_);
    nlohmann::json rows = nlohmann::json::array();
    const bool ok = query(
        db_.get(),
        "SELECT e.id, b.received_ms, e.type, " + str(kEventTime) +
            ", e.event FROM events e JOIN batches b ON b.id = e.batch_id"
            " WHERE ?1 IS NULL OR e.type = ?1 ORDER BY e.id DESC LIMIT ?2",
        error,
        [&](sqlite3_stmt* s) {
            rows.push_back({{"id", column(s, 0)},
                            {"receivedMs", column(s, 1)},
                            {"type", column(s, 2)},
                            {"timeMs", column(s, 3)},
                            {"event", column(s, 4)}});
        },
        [&](sqlite3_stmt* s) {
            // A null parameter switches the filter off, while an empty string is still a filter
            // and matches just events whose type is empty. SQLITE_TRANSIENT makes SQLite take its
            // own copy of the text.
            if (type)
                sqlite3_bind_text(s, 1, type->data(), static_cast<int>(type->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, 1);
            sqlite3_bind_int(s, 2, limit);
        });
    if (!ok) return nullptr;
    return {{"events", rows}};
}

void Dashboard::mount(httplib::Server& server) {
    for (const Asset& asset : dashboardAssets()) {
        // The handler keeps a reference to the asset, not a copy, so the asset table must live as
        // long as the server.
        server.Get(std::string(asset.path), [&asset](const httplib::Request&, httplib::Response& res) {
            // The page loads nothing from elsewhere and runs no inline script.
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; style-src 'self'; img-src 'self' data:");
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_content(std::string(asset.content), std::string(asset.mimeType) + "; charset=utf-8");
        });
    }
    server.Get("/api/summary", [this](const httplib::Request& req, httplib::Response& res) {
        // Stays 0 when the parameter is absent, which summary() takes as a request to choose the
        // size. An explicit value is 1 second to 100 years of 365 days, so it still fits once
        // turned into milliseconds.
        long long bucket = 0;
        if (req.has_param("bucket")) {
            const auto value = number<long long>(req.get_param_value("bucket"), 1, 100LL * 365 * 86400);
            if (!value) return failure(res, 400, "bucket must be a whole number of seconds");
            bucket = *value;
        }
        std::string error;
        const auto body = summary(bucket, error);
        if (body.is_null()) return failure(res, 500, "cannot read the database: " + error);
        json(res, body);
    });
    server.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
        int limit = 50;
        if (req.has_param("limit")) {
            const auto value = number<int>(req.get_param_value("limit"), 1, 500);
            if (!value) return failure(res, 400, "limit must be a whole number from 1 to 500");
            limit = *value;
        }
        std::optional<std::string> type;
        // "?type=" with nothing after it sets an empty string, which differs from leaving the
        // parameter out.
        if (req.has_param("type")) type = req.get_param_value("type");
        std::string error;
        const auto body = lastEvents(limit, type, error);
        if (body.is_null()) return failure(res, 500, "cannot read the database: " + error);
        json(res, body);
    });
}

} // namespace sb::collector
