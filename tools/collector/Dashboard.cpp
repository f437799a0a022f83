/*
 * Serves a web dashboard over a collected SQLite database: static assets plus two JSON endpoints,
 * one for aggregated statistics and one for the latest events. A database is opened read-only
 * first, then the routes are mounted on an HTTP server, whose handlers check the request
 * parameters and call the matching query method. The statistics are built in one pass under a
 * mutex: the selected events are copied into a temporary table, several queries read it, and the
 * table is dropped on the way out. The query methods report failure as a null JSON value with an
 * error text, which the handlers turn into a 500 answer.
 */
#include "Dashboard.h"

#include <array>
#include <charconv>
#include <chrono>
#include <string_view>
#include <utility>

#include <httplib.h>
#include <sqlite3.h>

#include "DashboardAssets.h"
#include "analytics/EventNames.h"

namespace sb::collector {
namespace {

using N = AnalyticsEventName;

// An event name as an SQL text literal (names hold no quotes).
std::string sqlText(std::string_view name) {
    // Meant for names fixed in the code. Text that comes from a request, such as a version or an
    // event type, is bound as a parameter instead.
    return "'" + std::string(name) + "'";
}

// Ties a prepared statement to a scope, so it is finalized on each way out of query(), also when a
// row callback throws.
struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// When an event happened: its own "time" (milliseconds since 1970, as the client writes it), or
// when its batch arrived if it has none.
constexpr std::string_view kEventTime =
    "CASE WHEN json_type(e.event, '$.time') IN ('integer', 'real')"
    " THEN CAST(json_extract(e.event, '$.time') AS INTEGER) ELSE b.received_ms END";

// Turns one result column into JSON by the type SQLite gives the value in this row, so the same
// column can be a number in one row and null in the next.
nlohmann::json column(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, i);
    case SQLITE_NULL:
        return nullptr;
    default: {
        // The text is fetched before its length: sqlite3_column_text may convert the value, and
        // sqlite3_column_bytes then gives the size of the converted form. Passing the length keeps
        // text with embedded zero bytes whole.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }
    }
}

// Runs one query with its parameters bound, handing each row to `row`.
template <class Row>
bool query(sqlite3* db, const std::string& sql, std::string& error, Row&& row,
           const std::function<void(sqlite3_stmt*)>& bind = {}) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        // The message belongs to the connection and is replaced by later calls on it, so it is
        // copied into `error` at once.
        error = sqlite3_errmsg(db);
        return false;
    }
    const Statement s(raw);
    // Parameters have to be bound before the first step; a statement without parameters leaves
    // `bind` empty.
    if (bind) bind(s.get());
    int rc = SQLITE_ROW;
    // A row's values are valid only until the next step, so a callback must copy what it wants to
    // keep. Statements that return no rows, such as CREATE or DROP, do their work in the first
    // step and never reach the callback.
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        row(s.get());
    // A failure can come after some rows were already handed over. Callers therefore drop what
    // they have gathered when this answers false.
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

std::string str(std::string_view v) {
    return std::string(v);
}

// The smallest of a few round bucket sizes that cuts the range into at most `maxBars` bars.
// In doubles: stored times are whatever the clients sent, and the range of two extreme ones does
// not fit a 64-bit integer.
long long pickBucket(double rangeMs, double maxBars) {
    constexpr std::array<long long, 10> kSeconds = {60,       300,   900,       3600,       3 * 3600,
                                                    6 * 3600, 86400, 7 * 86400, 30 * 86400, 365 * 86400};
    // For a range of one day, 60 s would give 1440 bars, 300 s 288 and 900 s 96; 3600 s gives 24,
    // which is below 60, so an hour is chosen. A range of zero takes the first size, 60 s.
    for (const long long s : kSeconds)
        if (rangeMs / (static_cast<double>(s) * 1000) < maxBars) return s;
    // Beyond a year, doublings of it, up to where the bucket in milliseconds still fits.
    long long s = kSeconds.back();
    // The last doubling starts below 2^50, so the result stays below 2^51 seconds. Times 1000 that
    // is still below 2^61, which leaves room for the sums the timeline query makes with it.
    while (s < (1LL << 50) && rangeMs / (static_cast<double>(s) * 1000) >= maxBars)
        s *= 2;
    return s;
}

// Parses a whole number strictly: the complete text must be digits, with an optional minus sign,
// and the value must lie in [min, max]. "60s", " 60", "+60", an empty text and a number too large
// for T all give nullopt.
template <class T>
std::optional<T> number(const std::string& text, T min, T max) {
    T value{};
    // from_chars stops at the first character that does not fit and still reports success, hence
    // the check below that it reached the end of the text.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// Milliseconds since 1970 at 00:00 UTC of a date written YYYY-MM-DD.
std::optional<long long> dayStartMs(const std::string& text) {
    // The fixed length and dash positions make the substr calls below valid and force leading
    // zeros: "2024-3-5" is refused here.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = number<int>(text.substr(0, 4), 1970, 9999);
    const auto m = number<int>(text.substr(5, 2), 1, 12);
    const auto d = number<int>(text.substr(8, 2), 1, 31);
    if (!y || !m || !d) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*y),
                                           std::chrono::month(static_cast<unsigned>(*m)),
                                           std::chrono::day(static_cast<unsigned>(*d))};
    // The ranges above let through days a month does not have; 2024-02-30 passes them and is
    // refused here.
    if (!date.ok()) return std::nullopt;
    // The day count since 1970-01-01 is multiplied as a 64-bit number: 1970-01-02 is day 1 and
    // gives 86400000.
    return std::chrono::sys_days(date).time_since_epoch().count() * 86'400'000LL;
}

// Answers are marked no-store because they change as events arrive; a cached copy would show old
// counts.
void json(httplib::Response& res, const nlohmann::json& body) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json");
}

// Errors have the same JSON form as data, with a single "error" field, so the page can read both
// alike.
void failure(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    json(res, {{"error", text}});
}

} // namespace

// sqlite3_close refuses to close a connection that still has unfinalized statements. The ones made
// here end inside query(), so none is left by then.
void Dashboard::Closer::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

Dashboard::Dashboard() = default;
Dashboard::~Dashboard() = default;

// Opens an existing database for reading; a missing file is an error and is not created. The
// read-only flag does not hinder summary(), since temporary tables live in a database of their
// own.
bool Dashboard::open(const std::filesystem::path& db, std::string& error) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it carries the message and
        // must still be closed. It is null only when memory ran out, and closing null does
        // nothing.
        error = "dashboard cannot open " + db.string() + ": " +
                (handle ? sqlite3_errmsg(handle) : "out of memory");
        sqlite3_close(handle);
        return false;
    }
    db_.reset(handle);
    // When another connection holds a lock on the database, a query waits up to five seconds for
    // it before it fails as busy.
    sqlite3_busy_timeout(handle, 5000);
    return true;
}

namespace {

// The events a summary looks at, with the fields its queries need taken out of the JSON once:
// a temporary table, so that each query reads columns instead of parsing every event again.
// "r" is when the event's batch arrived (the collector's clock, which orders and dates
// everything), "t" the client's own "time" (for session lengths, the order within a device and
// the clock skew).
std::string selectionSql(const Dashboard::Filter& f) {
    // The constant condition lets each filter be appended with AND. `fromMs` is included and
    // `toMs` is not, so adjoining ranges share no event.
    std::string where = " WHERE 1";
    if (f.fromMs) where += " AND b.received_ms >= " + std::to_string(*f.fromMs);
    if (f.toMs) where += " AND b.received_ms < " + std::to_string(*f.toMs);
    // The parameter ?1 exists only when a version is set, so the code that binds it must test the
    // same condition.
    if (f.version) where += " AND json_extract(e.event, '$.version') = ?1";
    // An empty udid becomes NULL, which COUNT(DISTINCT) skips, and a "time" that is not a number
    // becomes NULL too. Level, duration, ad type and retention day are filled just for the event
    // types that use them. In the LIKE pattern the underscore is escaped because it otherwise
    // matches any character, and "about" would count as a test.
    return "CREATE TEMP TABLE ev AS SELECT e.id AS id, e.type AS type, e.batch_id AS batch, b.received_ms AS "
           "r,"
           " NULLIF(json_extract(e.event, '$.udid'), '') AS udid, json_extract(e.event, '$.sid') AS sid,"
           " CASE WHEN json_type(e.event, '$.time') IN ('integer', 'real')"
           "  THEN json_extract(e.event, '$.time') END AS t,"
           " CASE WHEN e.type IN (" +
           sqlText(N::LevelStart) + ", " + sqlText(N::LevelSuccess) + ", " + sqlText(N::LevelFailed) + ", " +
           sqlText(N::AdDisplayed) +
           ")"
           "  THEN json_extract(e.event, '$.level_id') END AS level,"
           " CASE WHEN e.type IN (" +
           sqlText(N::LevelSuccess) + ", " + sqlText(N::LevelFailed) +
           ")"
           "  THEN json_extract(e.event, '$.level_duration') END AS dur,"
           " CASE WHEN e.type = " +
           sqlText(N::AdDisplayed) +
           " THEN json_extract(e.event, '$.ad_type') END AS ad,"
           " CASE WHEN e.type = " +
           sqlText(N::Retention) +
           " THEN json_extract(e.event, '$.retention_day') END AS rday,"
           " CASE WHEN e.type = " +
           sqlText(N::SessionStart) +
           " THEN (SELECT json_group_object(key, value)"
           "  FROM json_each(e.event) WHERE key LIKE 'ab\\_%' ESCAPE '\\') END AS ab"
           " FROM events e JOIN batches b ON b.id = e.batch_id" +
           where;
}

} // namespace

// Builds the whole statistics object, or returns null with `error` set as soon as one query fails.
// A selection without events is not a failure: it gives zeros, nulls and empty lists.
nlohmann::json Dashboard::summary(long long bucketSeconds, const Filter& filter, std::string& error) {
    // Held to the end, because the temporary table has one fixed name on the shared connection: a
    // second summary running at the same time would drop or replace it under this one.
    const std::lock_guard lock(mutex_);
    sqlite3* db = db_.get();
    nlohmann::json out;
    const auto none = [](sqlite3_stmt*) {};
    bool ok = query(db, "DROP TABLE IF EXISTS temp.ev", error, none) &&
              query(db, selectionSql(filter), error, none, [&](sqlite3_stmt* s) {
                  if (filter.version)
                      sqlite3_bind_text(s, 1, filter.version->data(),
                                        static_cast<int>(filter.version->size()), SQLITE_TRANSIENT);
              });
    if (!ok) return nullptr;
    // Drops the table on each return below. It is declared after the lock and so destroyed before
    // it, which means the table is gone before another call can enter.
    struct DropAfter {
        sqlite3* db;
        ~DropAfter() { sqlite3_exec(db, "DROP TABLE IF EXISTS temp.ev", nullptr, nullptr, nullptr); }
    } dropAfter{db};

    // An aggregate without GROUP BY returns one row even for an empty table. The counts are then 0
    // and the two receive times null.
    nlohmann::json totals = {{"events", 0}, {"batches", 0}, {"devices", 0}};
    ok = query(db, "SELECT COUNT(*), COUNT(DISTINCT batch), COUNT(DISTINCT udid), MIN(r), MAX(r) FROM ev",
               error, [&](sqlite3_stmt* s) {
                   totals["events"] = column(s, 0);
                   totals["batches"] = column(s, 1);
                   totals["devices"] = column(s, 2);
                   totals["firstReceivedMs"] = column(s, 3);
                   totals["lastReceivedMs"] = column(s, 4);
               });
    if (!ok) return nullptr;

    // Sessions (one "sid" each): how many per device, how long from their first event to their
    // last by the device's clock, how many stages they started.
    ok = query(
        db,
        "SELECT COUNT(*), COUNT(DISTINCT udid), AVG(len), AVG(stages) FROM (SELECT sid, MIN(udid) AS udid,"
        " MAX(t) - MIN(t) AS len, SUM(type = " +
            sqlText(N::LevelStart) +
            ") AS stages FROM ev WHERE sid IS NOT NULL"
            " GROUP BY sid)",
        error, [&](sqlite3_stmt* s) {
            // Three sessions on two devices give 1.5 sessions per device. A session without a udid
            // counts as a session but adds no device, so the device count can be zero and is
            // checked before dividing.
            const auto sessions = sqlite3_column_int64(s, 0);
            const auto devices = sqlite3_column_int64(s, 1);
            totals["sessions"] = sessions;
            totals["sessionsPerDevice"] =
                devices > 0 ? static_cast<double>(sessions) / static_cast<double>(devices) : 0.0;
            // AVG leaves out sessions in which no event has a usable time. If there are none with
            // one, it is NULL, which is read here as 0.
            totals["sessionSeconds"] = sqlite3_column_double(s, 2) / 1000.0;
            totals["stagesPerSession"] = sqlite3_column_double(s, 3);
        });
    if (!ok) return nullptr;
    out["totals"] = totals;

    // Events per type, in total and per bucket of receive time (buckets start at whole
    // multiples of the bucket size since 1970, in UTC).
    const long long first =
        totals["firstReceivedMs"].is_number() ? totals["firstReceivedMs"].get<long long>() : 0;
    const long long last =
        totals["lastReceivedMs"].is_number() ? totals["lastReceivedMs"].get<long long>() : 0;
    // Zero or less asks for an automatic size. The subtraction is done in doubles because the
    // difference of two extreme times can overflow 64 bits.
    if (bucketSeconds <= 0)
        bucketSeconds = pickBucket(static_cast<double>(last) - static_cast<double>(first), 60);
    nlohmann::json types = nlohmann::json::array();
    ok = query(db, "SELECT type, COUNT(*) FROM ev GROUP BY type ORDER BY COUNT(*) DESC, type", error,
               [&](sqlite3_stmt* s) {
                   types.push_back({{"type", column(s, 0)}, {"count", column(s, 1)}});
               });
    nlohmann::json buckets = nlohmann::json::array();
    // The double remainder rounds down for times before 1970 as well. With 60000 ms, 130000 falls
    // in the bucket starting at 120000, and -1 in the one at -60000, where a single remainder
    // would give 0.
    ok = ok && query(
                   db,
                   "SELECT (r - (r % ?1 + ?1) % ?1) AS start, type, COUNT(*) FROM ev GROUP BY start, type"
                   " ORDER BY start, type",
                   error,
                   [&](sqlite3_stmt* s) {
                       // Rows come sorted by start, so those of one bucket are adjacent and
                       // comparing with the last bucket is enough. Buckets without events do not
                       // appear in the list.
                       const auto start = sqlite3_column_int64(s, 0);
                       if (buckets.empty() || buckets.back()["start"] != start)
                           buckets.push_back({{"start", start}, {"counts", nlohmann::json::array()}});
                       buckets.back()["counts"].push_back({{"type", column(s, 1)}, {"count", column(s, 2)}});
                   },
                   [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, bucketSeconds * 1000); });
    if (!ok) return nullptr;
    out["timeline"] = {{"bucketSeconds", bucketSeconds}, {"types", types}, {"buckets", buckets}};

    // Clients' clocks against the receive time: told apart from the axis, which does not use them.
    nlohmann::json skew = {{"events", 0}, {"devices", 0}, {"largestMs", nullptr}, {"noTime", 0}};
    // An event counts as skewed when its clock is more than an hour (3600000 ms) off in either
    // direction. Without a time the comparison is NULL and SUM skips it; such events are counted
    // in noTime.
    ok = query(
        db,
        "SELECT SUM(ABS(t - r) > 3600000), COUNT(DISTINCT CASE WHEN ABS(t - r) > 3600000 THEN udid END),"
        " MAX(ABS(t - r)), SUM(t IS NULL) FROM ev",
        error, [&](sqlite3_stmt* s) {
            // Over an empty table SUM is NULL, which is read here as 0, while largestMs keeps its
            // null.
            skew["events"] = sqlite3_column_int64(s, 0);
            skew["devices"] = sqlite3_column_int64(s, 1);
            skew["largestMs"] = column(s, 2);
            skew["noTime"] = sqlite3_column_int64(s, 3);
        });
    if (!ok) return nullptr;
    out["skew"] = skew;

    // Per UTC day of receipt: active devices, sessions, ad impressions.
    nlohmann::json daily = nlohmann::json::array();
    // Integer division gives the day number: 90000000 is day 1, reported as 86400000. Days without
    // events have no row, and a day without ads has NULL sums that are read as 0.
    ok = query(db,
               "SELECT r / 86400000 AS day, COUNT(DISTINCT udid), COUNT(DISTINCT sid),"
               " SUM(ad = 'INTERSTITIAL'), SUM(ad = 'REWARDED') FROM ev GROUP BY day ORDER BY day",
               error, [&](sqlite3_stmt* s) {
                   daily.push_back({{"dayMs", sqlite3_column_int64(s, 0) * 86400000},
                                    {"devices", sqlite3_column_int64(s, 1)},
                                    {"sessions", sqlite3_column_int64(s, 2)},
                                    {"interstitial", sqlite3_column_int64(s, 3)},
                                    {"rewarded", sqlite3_column_int64(s, 4)}});
               });
    if (!ok) return nullptr;
    out["daily"] = daily;

    // Per level, each stage start with its one outcome: lost if the stage failed before the
    // device started another (whatever buckets it filled first), won if it succeeded and did not
    // fail, unfinished otherwise. A device's events are put in the order its clock gave them.
    nlohmann::json funnel = nlohmann::json::array();
    // n counts a device's starts so far, so a start and what follows share one n. Take start 5,
    // success 5, failed 7, start 5: the first two form a won stage, the failure of 7 has no start
    // in its group and is dropped by HAVING, and the last start is unfinished. Results before the
    // first start have n = 0 and are left out. A failure (2) outranks a success (1) within a
    // stage. The seconds are the reported duration, or else the span of the stage's events.
    ok = query(db,
               "WITH lv AS (SELECT udid, type, level, dur, t, SUM(type = " + sqlText(N::LevelStart) +
                   ") OVER (PARTITION BY udid"
                   "  ORDER BY t, id ROWS UNBOUNDED PRECEDING) AS n FROM ev"
                   "  WHERE type IN (" +
                   sqlText(N::LevelStart) + ", " + sqlText(N::LevelSuccess) + ", " + sqlText(N::LevelFailed) +
                   ") AND udid IS NOT NULL),"
                   // A stage: a start and what followed it for the same level until the next start.
                   " stages AS (SELECT udid, level,"
                   "  MAX(CASE type WHEN " +
                   sqlText(N::LevelFailed) + " THEN 2 WHEN " + sqlText(N::LevelSuccess) +
                   " THEN 1 ELSE 0 END) AS outcome,"
                   "  COALESCE(MAX(dur), (MAX(t) - MIN(t)) / 1000.0) AS seconds"
                   "  FROM lv WHERE n > 0 GROUP BY udid, n, level HAVING MAX(type = " +
                   sqlText(N::LevelStart) +
                   "))"
                   " SELECT level, COUNT(*), SUM(outcome = 1), SUM(outcome = 2), SUM(outcome = 0),"
                   " COUNT(DISTINCT udid), AVG(CASE WHEN outcome > 0 THEN seconds END) FROM stages"
                   " GROUP BY level ORDER BY level IS NULL, CAST(level AS REAL), level",
               error, [&](sqlite3_stmt* s) {
                   // Levels are ordered by numeric value, so 10 follows 9 even when stored as
                   // text, with missing levels last. The seconds average finished stages and are
                   // null when a level has none.
                   funnel.push_back({{"level", column(s, 0)},
                                     {"start", column(s, 1)},
                                     {"success", column(s, 2)},
                                     {"failed", column(s, 3)},
                                     {"unfinished", column(s, 4)},
                                     {"startDevices", column(s, 5)},
                                     {"seconds", column(s, 6)}});
               });
    if (!ok) return nullptr;
    out["funnel"] = funnel;

    // Installs, and the retention days reported after them.
    nlohmann::json retention = {{"installs", 0}, {"installDevices", 0}, {"days", nlohmann::json::array()}};
    ok = query(db, "SELECT COUNT(*), COUNT(DISTINCT udid) FROM ev WHERE type = " + sqlText(N::Install), error,
               [&](sqlite3_stmt* s) {
                   retention["installs"] = column(s, 0);
                   retention["installDevices"] = column(s, 1);
               });
    // Runs only if the installs query succeeded, so that the first error text is the one reported.
    ok = ok &&
         query(db,
               "SELECT rday, COUNT(*), COUNT(DISTINCT udid) FROM ev WHERE type = " + sqlText(N::Retention) +
                   " GROUP BY rday ORDER BY rday IS NULL, CAST(rday AS REAL), rday",
               error, [&](sqlite3_stmt* s) {
                   retention["days"].push_back(
                       {{"day", column(s, 0)}, {"events", column(s, 1)}, {"devices", column(s, 2)}});
               });
    if (!ok) return nullptr;
    out["retention"] = retention;

    // A/B groups side by side: each device in the group its last session started in, with the
    // retention days it reported and the highest level it started.
    nlohmann::json ab = nlohmann::json::array();
    // grp holds one row per device and test, dev one row per device with 0 or 1 for each thing it
    // did; summing these counts devices, not events. Both see only the selected events, so a
    // retention day reported outside the date range is not counted. The level is divided as an
    // integer, so 12005 counts as 12, and devices that started no level are left out of the
    // average.
    ok = query(
        db,
        // (With MAX(), SQLite takes the other columns from the row that has the maximum.)
        "WITH grp AS (SELECT udid, j.key AS test, j.value AS grp, MAX(ev.t) FROM ev, json_each(ev.ab) j"
        "  WHERE ev.ab IS NOT NULL AND udid IS NOT NULL GROUP BY udid, j.key),"
        " dev AS (SELECT udid, MAX(type = " +
            sqlText(N::Install) +
            ") AS installed,"
            "  MAX(type = " +
            sqlText(N::Retention) + " AND rday = 1) AS d1, MAX(type = " + sqlText(N::Retention) +
            " AND rday = 3) AS d3,"
            "  MAX(type = " +
            sqlText(N::Retention) + " AND rday = 7) AS d7, MAX(type = " + sqlText(N::Retention) +
            " AND rday = 14) AS d14,"
            "  MAX(CASE WHEN type = " +
            sqlText(N::LevelStart) +
            " THEN CAST(level AS INTEGER) / 1000 END) AS reached"
            "  FROM ev WHERE udid IS NOT NULL GROUP BY udid)"
            " SELECT test, grp, COUNT(*), SUM(installed), SUM(d1), SUM(d3), SUM(d7), SUM(d14), AVG(reached)"
            " FROM grp JOIN dev USING (udid) GROUP BY test, grp ORDER BY test, grp",
        error, [&](sqlite3_stmt* s) {
            ab.push_back({{"test", column(s, 0)},
                          {"group", column(s, 1)},
                          {"devices", column(s, 2)},
                          {"installs", column(s, 3)},
                          {"d1", column(s, 4)},
                          {"d3", column(s, 5)},
                          {"d7", column(s, 6)},
                          {"d14", column(s, 7)},
                          {"levelReached", column(s, 8)}});
        });
    if (!ok) return nullptr;
    out["ab"] = ab;

    // The versions there are, for the filter (whatever it is set to).
    nlohmann::json versions = nlohmann::json::array();
    // Reads the events table itself, not the filtered copy, so choosing one version does not
    // remove the others from the list. The order is that of text: "1.10" comes before "1.9".
    ok = query(db,
               "SELECT DISTINCT json_extract(event, '$.version') AS v FROM events WHERE type = " +
                   sqlText(N::SessionStart) + " AND v IS NOT NULL ORDER BY v",
               error, [&](sqlite3_stmt* s) { versions.push_back(column(s, 0)); });
    if (!ok) return nullptr;
    out["versions"] = versions;
    return out;
}

// Returns the newest events by id, or null with `error` set. Without a type ?1 is bound to NULL,
// which switches the condition off. A stored event in text form is passed on as a string, not as
// parsed JSON.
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
            if (type)
                sqlite3_bind_text(s, 1, type->data(), static_cast<int>(type->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, 1);
            sqlite3_bind_int(s, 2, limit);
        });
    if (!ok) return nullptr;
    return {{"events", rows}};
}

// The handlers keep `this` and references to the assets, so the dashboard and the asset list must
// outlive the server's use of them. open() must have succeeded before requests are served.
void Dashboard::mount(httplib::Server& server) {
    for (const Asset& asset : dashboardAssets()) {
        server.Get(std::string(asset.path), [&asset](const httplib::Request&, httplib::Response& res) {
            // The page loads nothing from elsewhere and runs no inline script.
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; style-src 'self'; img-src 'self' data:");
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_content(std::string(asset.content), std::string(asset.mimeType) + "; charset=utf-8");
        });
    }
    server.Get("/api/summary", [this](const httplib::Request& req, httplib::Response& res) {
        // Zero stands for no choice and lets summary() pick the size.
        long long bucket = 0;
        if (req.has_param("bucket")) {
            // The upper limit of 100 years keeps the later conversion to milliseconds far from
            // overflow.
            const auto value = number<long long>(req.get_param_value("bucket"), 1, 100LL * 365 * 86400);
            if (!value) return failure(res, 400, "bucket must be a whole number of seconds");
            bucket = *value;
        }
        Filter filter;
        // An empty version or date counts as not given, so a form field left blank does not
        // filter.
        if (req.has_param("version") && !req.get_param_value("version").empty())
            filter.version = req.get_param_value("version");
        for (const char* name : {"from", "to"}) {
            if (!req.has_param(name) || req.get_param_value(name).empty()) continue;
            const auto day = dayStartMs(req.get_param_value(name));
            if (!day) return failure(res, 400, std::string(name) + " must be a date YYYY-MM-DD");
            if (std::string_view(name) == "from") {
                filter.fromMs = *day;
            } else {
                // The filter's end is exclusive, so the start of the next day is stored. The same
                // date in "from" and "to" therefore selects that one full day.
                filter.toMs = *day + 86'400'000; // the whole day
            }
        }
        std::string error;
        const auto body = summary(bucket, filter, error);
        // Null means failure only; a selection without events is still an object and is answered
        // normally.
        if (body.is_null()) return failure(res, 500, "cannot read the database: " + error);
        json(res, body);
    });
    server.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
        int limit = 50;
        if (req.has_param("limit")) {
            // The limit bounds the size of the answer, as each row carries the full event.
            const auto value = number<int>(req.get_param_value("limit"), 1, 500);
            if (!value) return failure(res, 400, "limit must be a whole number from 1 to 500");
            limit = *value;
        }
        std::optional<std::string> type;
        if (req.has_param("type")) type = req.get_param_value("type");
        std::string error;
        const auto body = lastEvents(limit, type, error);
        if (body.is_null()) return failure(res, 500, "cannot read the database: " + error);
        json(res, body);
    });
}

} // namespace sb::collector
