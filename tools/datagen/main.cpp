// Simulated players for the collector's dashboard: a seeded data set of devices that install,
// come back on later days, play stages, see ads and upload their events in batches, written as
// the game's client writes them (the same event texts, keys in the same order, the same batches)
// into a collector database, each batch with the moment it arrived.
//
//   datagen --db PATH [--devices N] [--days D] [--seed S] [--start 2026-12-01] [--truth FILE]
//           [--wire FILE]
//
// --truth writes what was simulated (daily active devices, sessions, stage outcomes per level,
// ad impressions, the A/B groups) as JSON, counted from the simulation rather than from the
// stored events, for tests to hold the dashboard against. --wire writes each batch as the
// URL-encoded form body the game posts, one a line (for the ingest benchmark).

#include "analytics/EventDocument.h"
#include "analytics/EventNames.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using sb::EventDocument;
using sb::EventValue;

// Days are fixed spans of 24 hours: day d of the run begins at startMs + d * kDayMs, so no time
// zone or daylight change enters the counts.
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kHourMs = 3'600'000;

struct Options {
    std::string db;
    std::string truth;
    std::string wire;
    int devices = 1000;
    int days = 28;
    std::uint64_t seed = 20261201;
    std::int64_t startMs = 1796083200000; // 2026-12-01T00:00:00Z
};

// A stored batch: when it arrived and its event texts.
struct Batch {
    // True time, without the device's clock error. The event texts inside carry the skewed time,
    // so the two can differ by hours or days.
    std::int64_t receivedMs;
    std::vector<std::string> events;
};

// Per level: stage starts and their outcomes.
struct LevelTruth {
    // A stage left in the middle counts in start but in neither won nor lost, so start can exceed
    // won + lost.
    int start = 0, won = 0, lost = 0;
    std::int64_t seconds = 0; // summed over stages with an outcome
    // Equals won + lost, the divisor for a mean of seconds.
    int timed = 0;
};

// These totals build up over all run() calls, unlike the batches, which the next run() replaces.
// Per-day vectors have one slot per simulated day, 0 to days - 1, chosen by true time and not by
// the device's clock.
struct Truth {
    int devices = 0;
    std::int64_t events = 0;
    std::int64_t batches = 0;
    std::vector<std::set<int>> active; // per day, the devices seen
    std::map<std::string, std::vector<std::set<int>>> activeByVersion;
    std::int64_t sessions = 0;
    std::int64_t sessionMs = 0;
    std::int64_t starts = 0;
    // Keyed by the plain level number; the events and the JSON use level * 1000 + 1, so level 3
    // appears there as "3001".
    std::map<int, LevelTruth> levels;
    std::vector<int> interstitial, rewarded; // per day
    struct Group {
        int devices = 0;
        std::map<int, int> retained; // retention day -> devices that reported it
        std::int64_t levelSum = 0;   // of the highest level each device started
    };
    std::map<int, Group> groups;
    int skewedDevices = 0; // clock more than an hour off
};

// One device's state while it is simulated. makeDevice() draws the fixed part; level, lastCohort
// and installed change from session to session and are dropped when simulate() returns, so what
// must outlast the device goes into truth_ or reported_.
struct Device {
    int index;
    std::string udid;
    std::string version;
    int group;
    std::int64_t skewMs;
    std::int64_t installMs;
    // The stage to play next: a win raises it by one, while a lost or abandoned stage leaves it,
    // so the same level is tried again.
    int level = 1;
    int lastCohort = 0;
    bool installed = false;
    std::string idfa;
};

// One random generator feeds all steps in device order, so one draw more or less anywhere shifts
// everything simulated after it. Event texts flow from event() through push() into a session's
// list, which session() cuts into batches.
class Simulation {
public:
    // Keeps a reference to the options, so they must outlive this object, and their day count must
    // not change afterwards: the per-day vectors are sized here and later indexed without a bounds
    // check.
    Simulation(const Options& o) : o_(o), rng_(o.seed) {
        truth_.devices = o.devices;
        truth_.active.resize(static_cast<std::size_t>(o.days));
        truth_.interstitial.assign(static_cast<std::size_t>(o.days), 0);
        truth_.rewarded.assign(static_cast<std::size_t>(o.days), 0);
    }

    // Simulates devices [from, to); their batches, in the order they arrived, replace the last.
    void run(int from, int to) {
        // The generator runs on and truth_ keeps adding up; just the batches start afresh. Called
        // with consecutive ranges, the devices come out the same however the ranges are cut.
        batches_.clear();
        for (int i = from; i < to; ++i)
            simulate(makeDevice(i));
        // Devices are simulated one after another, so their batches overlap in time and need
        // sorting. The order holds within one run() and not across calls.
        std::stable_sort(batches_.begin(), batches_.end(),
                         [](const Batch& a, const Batch& b) { return a.receivedMs < b.receivedMs; });
    }

    const std::vector<Batch>& batches() const { return batches_; }
    nlohmann::json truthJson() const;

private:
    // The standard leaves the distributions' algorithms to the library, so a seed repeats its data
    // set with the same standard library, not necessarily with another.
    double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
    // Both ends are included: between(1, 9) can give 9.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    Device makeDevice(int i) {
        Device d;
        d.index = i;
        char id[32];
        std::snprintf(id, sizeof id, "dev-%05d", i);
        d.udid = id;
        const int installDay = between(0, o_.days - 1);
        // With 28 days, install days 0 to 13 get 1.4.0 and days 14 to 27 get 1.5.0. A device keeps
        // its version for the whole run.
        d.version = installDay < o_.days / 2 ? "1.4.0" : "1.5.0";
        d.group = between(0, 1);
        // Most clocks are right to a second or two; some are off by hours (a wrong zone), a few by
        // days, and one says the year 9999.
        const double c = uniform();
        if (i == 7) {
            d.skewMs = 253402214400000 - o_.startMs; // 9999-12-31
        } else if (c < 0.90) {
            d.skewMs = between(-2000, 2000);
        } else if (c < 0.98) {
            d.skewMs = (uniform() < 0.5 ? -1 : 1) * between(2, 12) * kHourMs;
        } else {
            d.skewMs = (uniform() < 0.5 ? -1 : 1) * between(2, 400) * kDayMs;
        }
        // Usual clocks are at most 2 seconds off and fall below this limit; the hour and day bands
        // start at two hours and lie above it.
        if (std::abs(d.skewMs) > kHourMs) ++truth_.skewedDevices;
        d.installMs = o_.startMs + installDay * kDayMs;
        char idfa[40];
        // The unsigned 32-bit product wraps, which scatters neighbouring indices: index 1 gives
        // 9e3779b1. The last group holds the plain index, so the identifiers stay distinct.
        std::snprintf(idfa, sizeof idfa, "%08x-0000-4000-8000-%012x", static_cast<unsigned>(i * 2654435761u),
                      static_cast<unsigned>(i));
        d.idfa = idfa;
        return d;
    }

    // One event in the client's key order: the default parameters, the A/B group, the user
    // properties, then the event's own.
    std::string event(const Device& d, const std::string& sid, std::string_view type, std::int64_t trueMs,
                      const std::vector<std::pair<const char*, EventValue>>& params, bool withIdfa) {
        // The document is shared by all events; without this, parameters of the event before would
        // stay in it.
        doc_.clear();
        doc_.set("type", EventValue(type));
        doc_.set("time", EventValue(trueMs + d.skewMs));
        doc_.set("sid", EventValue(std::string_view(sid)));
        doc_.set("app_id", EventValue(std::string_view("com.example.sandbag")));
        doc_.set("version", EventValue(std::string_view(d.version)));
        doc_.set("os", EventValue(std::string_view("android")));
        doc_.set("os_version", EventValue(std::int32_t{29 + d.index % 6}));
        doc_.set("udid", EventValue(std::string_view(d.udid)));
        doc_.set("ab_difficulty", EventValue(std::int32_t{d.group}));
        if (withIdfa) doc_.set("idfa", EventValue(std::string_view(d.idfa)));
        for (const auto& [k, v] : params)
            doc_.set(k, v);
        ++truth_.events;
        // A running maximum, because events can be made ahead of the caller's clock: a revive ad
        // comes 1500 ms after the stage's end, and a stage-end ad made next comes 1000 ms after
        // it. The maximum keeps the recorded times from going back.
        lastMs_ = std::max(lastMs_, trueMs);
        return doc_.toJson();
    }

    // Walks the days from install to the end of the run, decides for each whether the device comes
    // back, and plays that day's sessions. The device and maxLevel go to session() by reference,
    // so progress made on one day counts on the next.
    void simulate(Device d) {
        Truth::Group& group = truth_.groups[d.group];
        ++group.devices;
        int maxLevel = 0;
        const int installDay = static_cast<int>((d.installMs - o_.startMs) / kDayMs);
        for (int day = installDay; day < o_.days; ++day) {
            const int n = day - installDay;
            // Coming back: less likely each day, and a little more in group 1.
            const double back =
                n == 0 ? 1.0 : std::min(1.0, 0.45 / std::sqrt(n) * (d.group == 1 ? 1.25 : 1.0));
            // Four days after install the chance is 0.45 / 2 = 0.225 in group 0 and about 0.281 in
            // group 1. On the install day it is 1, so the first session falls there.
            if (uniform() >= back) continue;
            // The second draw is made when the first misses: 10% of active days get three
            // sessions, 0.9 * 0.35 = 31.5% two and 58.5% one.
            const int sessions = uniform() < 0.1 ? 3 : uniform() < 0.35 ? 2 : 1;
            // The first session starts 8 to 14 hours into the day and the next ones 1 to 3 hours
            // apart, so a third starts at hour 20 at the latest. A session lasts well under an
            // hour, so sessions do not overlap and stay inside their day.
            std::int64_t t = o_.startMs + day * kDayMs + between(8 * 3600, 14 * 3600) * std::int64_t{1000};
            for (int s = 0; s < sessions; ++s) {
                session(d, day, n, t, maxLevel);
                t += between(3600, 3 * 3600) * std::int64_t{1000};
            }
            truth_.active[static_cast<std::size_t>(day)].insert(d.index);
            auto& byVersion = truth_.activeByVersion[d.version];
            // The first visit makes a slot for every day, so days without a device show as 0;
            // later calls change nothing.
            byVersion.resize(static_cast<std::size_t>(o_.days));
            byVersion[static_cast<std::size_t>(day)].insert(d.index);
        }
        group.levelSum += maxLevel;
        for (int r : {1, 3, 7, 14})
            if (reported_.count({d.index, r})) ++group.retained[r];
    }

    // The two lists must grow together, since batches are cut from both by the same index range.
    // The stamp is lastMs_, which the event() call in the caller's argument has just updated.
    void push(std::vector<std::string>& out, std::vector<std::int64_t>& at, std::string text) {
        out.push_back(std::move(text));
        at.push_back(lastMs_);
    }

    // Moves t, on true time, through one session, making events at or ahead of it, and cuts them
    // into batches at the end. The device comes back with its level, install and retention state
    // updated.
    void session(Device& d, int day, int sinceInstall, std::int64_t start, int& maxLevel) {
        char sid[40];
        std::snprintf(sid, sizeof sid, "%016llx%016llx", static_cast<unsigned long long>(rng_()),
                      static_cast<unsigned long long>(rng_()));
        std::vector<std::string> out;
        std::vector<std::int64_t> at; // when each event of `out` was recorded (true time)
        // The device before may have ended on a later day; without this reset its time would carry
        // over into this session's stamps and length.
        lastMs_ = start;
        std::int64_t t = start;
        // Read before `installed` is set below, so Install and SessionStart of the first session
        // go out without the identifier.
        const bool idfa = d.installed; // the identifier arrives during the first session
        if (!d.installed) {
            push(out, at,
                 event(d, sid, sb::AnalyticsEventName::Install, t,
                       {{"installer", EventValue(std::string_view("com.android.vending"))},
                        {"device_model", EventValue(std::string_view("Phone 7"))},
                        {"operating_system", EventValue(std::string_view("Android OS 11 / API-30"))},
                        {"graphics_memory", EventValue(std::int32_t{2048})},
                        {"cpu_frequency", EventValue(std::int32_t{2200})},
                        {"battery_level", EventValue(0.5f)}},
                       false));
        }
        push(out, at, event(d, sid, sb::AnalyticsEventName::SessionStart, t, {}, idfa));
        // Missed retention days are not made up: a device that returns on days 2 and 3 reports 3
        // but not 1. The lastCohort test keeps a second session on the same day from reporting
        // again.
        if ((sinceInstall == 1 || sinceInstall == 3 || sinceInstall == 7 || sinceInstall == 14) &&
            d.lastCohort < sinceInstall) {
            d.lastCohort = sinceInstall;
            reported_.insert({d.index, sinceInstall});
            push(out, at,
                 event(d, sid, sb::AnalyticsEventName::Retention, t,
                       {{"retention_day", EventValue(std::int32_t{sinceInstall})}}, idfa));
        }
        if (!d.installed) {
            t += 2000;
            push(out, at, event(d, sid, "idfaCollected", t, {}, true));
            d.installed = true;
        }
        const int stages = between(1, 9);
        const auto dayIndex = static_cast<std::size_t>(day);
        for (int s = 0; s < stages; ++s) {
            t += between(3, 15) * 1000;
            // Built before a win raises d.level, so all events of this stage, the ads after it
            // included, name the level just played.
            const std::string level = std::to_string(d.level * 1000 + 1);
            maxLevel = std::max(maxLevel, d.level);
            push(out, at,
                 event(d, sid, sb::AnalyticsEventName::LevelStart, t,
                       {{"level_id", EventValue(std::string_view(level))}}, true));
            ++truth_.starts;
            LevelTruth& lt = truth_.levels[d.level];
            ++lt.start;
            // The break also skips the ads and the time sums, but the events so far are still
            // batched below.
            if (uniform() < 0.04) break; // left in the middle: no outcome, and the session ends
            const int seconds = between(20, 90);
            // The chance is 0.82 at level 1, falls by 0.03 a level and stays at 0.40 from level 15
            // on; group 1 gets 0.05 more.
            const double win = 0.85 - 0.03 * std::min(d.level, 15) + (d.group == 1 ? 0.05 : 0.0);
            // Levels 1, 2 and 3 have 2, 3 and 1 buckets, and the pattern repeats.
            const int buckets = 1 + d.level % 3;
            if (uniform() < win) {
                // One success per bucket, as the client reports them.
                for (int b = 1; b <= buckets; ++b) {
                    // A 50-second stage with 3 buckets reports 16, 33 and 50; the last bucket
                    // always gives the full duration.
                    const int after = seconds * b / buckets;
                    push(out, at,
                         event(d, sid, sb::AnalyticsEventName::LevelSuccess, t + after * 1000,
                               {{"level_id", EventValue(std::string_view(level))},
                                {"level_duration", EventValue(std::int32_t{after})}},
                               true));
                }
                // Counted once per stage, while the loop above may write up to three success
                // events. A lost stage can hold one too, so the number of LevelSuccess events is
                // not the number of wins.
                ++lt.won;
                ++d.level;
            } else {
                // A stage with several buckets may fill one before it is lost. The event sits at
                // half the time: for 45 seconds that is 22.5 s in, with a whole-second duration of
                // 22.
                if (buckets > 1 && uniform() < 0.5) {
                    push(out, at,
                         event(d, sid, sb::AnalyticsEventName::LevelSuccess, t + seconds * 500,
                               {{"level_id", EventValue(std::string_view(level))},
                                {"level_duration", EventValue(std::int32_t{seconds / 2})}},
                               true));
                }
                push(out, at,
                     event(d, sid, sb::AnalyticsEventName::LevelFailed, t + seconds * 1000,
                           {{"level_id", EventValue(std::string_view(level))},
                            {"level_duration", EventValue(std::int32_t{seconds})}},
                           true));
                ++lt.lost;
                if (uniform() < 0.3) {
                    push(out, at,
                         event(d, sid, sb::AnalyticsEventName::AdDisplayed, t + seconds * 1000 + 1500,
                               {{"ad_type", EventValue::enumeration("REWARDED")},
                                {"ad_source", EventValue(std::string_view("revive"))},
                                {"level_id", EventValue(std::string_view(level))}},
                               true));
                    ++truth_.rewarded[dayIndex];
                }
            }
            lt.seconds += seconds;
            ++lt.timed;
            t += seconds * 1000;
            // Possible after the second, fourth, sixth and eighth stage of a session, whether won
            // or lost.
            if (s % 2 == 1 && uniform() < 0.6) {
                t += 1000;
                push(out, at,
                     event(d, sid, sb::AnalyticsEventName::AdDisplayed, t,
                           {{"ad_type", EventValue::enumeration("INTERSTITIAL")},
                            {"ad_source", EventValue(std::string_view("stage_end"))},
                            {"level_id", EventValue(std::string_view(level))}},
                           true));
                ++truth_.interstitial[dayIndex];
                t += 30'000;
            }
        }
        ++truth_.sessions;
        // Measured to the last event and not to t, which stands 30 seconds past it when an
        // interstitial closes the session.
        truth_.sessionMs += lastMs_ - start;
        // Uploaded in batches of up to 40 events, each arriving a moment after its last event.
        for (std::size_t i = 0; i < out.size(); i += 40) {
            Batch b;
            // 95 events make batches of 40, 40 and 15.
            const std::size_t end = std::min(out.size(), i + 40);
            b.events.assign(out.begin() + static_cast<std::ptrdiff_t>(i),
                            out.begin() + static_cast<std::ptrdiff_t>(end));
            // The delay is drawn per batch, so two batches whose last events lie close together
            // can arrive in swapped order.
            b.receivedMs = *std::max_element(at.begin() + static_cast<std::ptrdiff_t>(i),
                                             at.begin() + static_cast<std::ptrdiff_t>(end)) +
                           between(200, 3000);
            batches_.push_back(std::move(b));
            ++truth_.batches;
        }
    }

    const Options& o_;
    std::mt19937_64 rng_;
    EventDocument doc_;
    std::vector<Batch> batches_;
    // Pairs of device index and retention day, written by session() and counted by simulate() once
    // the device is done.
    std::set<std::pair<int, int>> reported_;
    std::int64_t lastMs_ = 0; // the latest true time of an event of this session
    Truth truth_;
};

// Gives the totals so far, so it belongs after the last run().
nlohmann::json Simulation::truthJson() const {
    nlohmann::ordered_json t;
    t["devices"] = truth_.devices;
    t["events"] = truth_.events;
    t["batches"] = truth_.batches;
    t["startMs"] = o_.startMs;
    t["days"] = o_.days;
    // The sum of the daily counts: a device active on five days adds 5.
    std::int64_t deviceDays = 0;
    // ordered_json keeps its members in a vector, so adding a key to t can move the earlier ones.
    // Finish with a reference like this before the next key is added.
    auto& daily = t["daily"] = nlohmann::ordered_json::array();
    for (std::size_t day = 0; day < truth_.active.size(); ++day) {
        const auto dau = static_cast<int>(truth_.active[day].size());
        deviceDays += dau;
        daily.push_back({{"day", day},
                         {"dau", dau},
                         {"interstitial", truth_.interstitial[day]},
                         {"rewarded", truth_.rewarded[day]}});
    }
    auto& versions = t["dauByVersion"] = nlohmann::ordered_json::object();
    for (const auto& [version, days] : truth_.activeByVersion) {
        auto& list = versions[version] = nlohmann::ordered_json::array();
        for (const auto& s : days)
            list.push_back(s.size());
    }
    t["deviceDays"] = deviceDays;
    t["sessions"] = truth_.sessions;
    t["sessionMs"] = truth_.sessionMs;
    t["starts"] = truth_.starts;
    auto& levels = t["levels"] = nlohmann::ordered_json::array();
    for (const auto& [level, l] : truth_.levels)
        levels.push_back({{"level", std::to_string(level * 1000 + 1)},
                          {"start", l.start},
                          {"won", l.won},
                          {"lost", l.lost},
                          {"seconds", l.seconds},
                          {"timed", l.timed}});
    auto& groups = t["groups"] = nlohmann::ordered_json::array();
    for (const auto& [g, group] : truth_.groups) {
        nlohmann::ordered_json retained = nlohmann::ordered_json::object();
        // JSON keys must be strings. A retention day that no device of the group reported is
        // absent, not 0.
        for (const auto& [day, n] : group.retained)
            retained[std::to_string(day)] = n;
        groups.push_back(
            {{"group", g}, {"devices", group.devices}, {"retained", retained}, {"levelSum", group.levelSum}});
    }
    t["skewedDevices"] = truth_.skewedDevices;
    return t;
}

// The form body the game posts: "datas=" and the batch text, every byte outside A-Z a-z 0-9
// - . _ ~ percent-encoded.
std::string formBody(const std::string& batch) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "datas=";
    out.reserve(batch.size() * 2);
    // Unsigned, because isalnum needs a non-negative value and the shift below must give an index
    // from 0 to 15. '{' is 0x7B and becomes %7B; a UTF-8 letter of two bytes becomes two such
    // triples.
    for (const unsigned char c : batch) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

bool exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::cerr << "datagen: " << sql << ": " << (message ? message : "failed") << "\n";
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Stores batches as the collector does: the raw "datas" text and one row per event.
class DbWriter {
public:
    // An existing database is kept and added to, since the tables are created only if absent. The
    // two inserts are prepared once here and reused by write().
    bool open(const std::string& path) {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            std::cerr << "datagen: cannot open " << path << ": "
                      << (raw ? sqlite3_errmsg(raw) : "out of memory") << "\n";
            // SQLite usually hands back a handle even when opening fails, and it must be closed;
            // closing null does nothing.
            sqlite3_close(raw);
            return false;
        }
        db_.reset(raw);
        if (!exec(raw, "PRAGMA journal_mode=WAL") ||
            !exec(raw,
                  "CREATE TABLE IF NOT EXISTS batches(id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL,"
                  " datas TEXT NOT NULL)") ||
            !exec(raw, "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, batch_id INTEGER NOT NULL"
                       " REFERENCES batches(id), position INTEGER NOT NULL, type TEXT, event TEXT NOT NULL)"))
            return false;
        sqlite3_stmt* b = nullptr;
        sqlite3_stmt* e = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO batches(received_ms, datas) VALUES(?, ?)", -1, &b, nullptr);
        sqlite3_prepare_v2(raw, "INSERT INTO events(batch_id, position, type, event) VALUES(?, ?, ?, ?)", -1,
                           &e, nullptr);
        batchInsert_.reset(b);
        eventInsert_.reset(e);
        return b && e;
    }

    // One transaction per call. A failure returns before COMMIT, and closing the connection then
    // rolls back this call's batches, while those of earlier calls stay.
    bool write(const std::vector<Batch>& batches) {
        sqlite3* raw = db_.get();
        sqlite3_stmt* b = batchInsert_.get();
        sqlite3_stmt* e = eventInsert_.get();
        if (!exec(raw, "BEGIN")) return false;
        for (const Batch& batch : batches) {
            const std::string datas = sb::buildBatchText(batch.events);
            sqlite3_reset(b);
            sqlite3_bind_int64(b, 1, batch.receivedMs);
            // SQLITE_STATIC makes SQLite read the string in place, so `datas` must live until the
            // step is done.
            sqlite3_bind_text(b, 2, datas.data(), static_cast<int>(datas.size()), SQLITE_STATIC);
            if (sqlite3_step(b) != SQLITE_DONE) return fail();
            // Must be read before the events go in, since their inserts change the last row id.
            const sqlite3_int64 id = sqlite3_last_insert_rowid(raw);
            int position = 0;
            for (const std::string& text : batch.events) {
                // The type is the event's first member: "{"type":"...",
                const std::string type = nlohmann::json::parse(text)["type"];
                sqlite3_reset(e);
                sqlite3_bind_int64(e, 1, id);
                sqlite3_bind_int(e, 2, position++);
                sqlite3_bind_text(e, 3, type.data(), static_cast<int>(type.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(e, 4, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
                if (sqlite3_step(e) != SQLITE_DONE) return fail();
            }
        }
        return exec(raw, "COMMIT");
    }

private:
    bool fail() {
        std::cerr << "datagen: " << sqlite3_errmsg(db_.get()) << "\n";
        return false;
    }

    // Declared before the statements so that it is destroyed after them: sqlite3_close refuses a
    // connection that still has unfinalized statements.
    std::unique_ptr<sqlite3, DbCloser> db_;
    std::unique_ptr<sqlite3_stmt, StatementCloser> batchInsert_, eventInsert_;
};

// The whole text must be one number that fits T: "12x", an empty text, "+5" and an overflow all
// fail. On failure `out` may already be changed, as "12x" leaves 12 in it.
template <class T>
bool parseNumber(const char* text, T& out) {
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Each option takes a value, so one that stands last matches no branch below and ends as a
        // bad argument.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = v != nullptr;
        if (a == "--db" && v) {
            o.db = v;
        } else if (a == "--truth" && v) {
            o.truth = v;
        } else if (a == "--wire" && v) {
            o.wire = v;
        } else if (a == "--devices" && v) {
            ok = parseNumber(v, o.devices) && o.devices > 0 && o.devices <= 10'000'000;
        } else if (a == "--days" && v) {
            ok = parseNumber(v, o.days) && o.days > 0 && o.days <= 3650;
        } else if (a == "--seed" && v) {
            ok = parseNumber(v, o.seed);
        } else if (a == "--start" && v) {
            int y = 0, m = 0, d = 0;
            // The lower bound on the year also keeps the divisions below on positive numbers,
            // where truncation equals rounding down.
            ok = std::sscanf(v, "%4d-%2d-%2d", &y, &m, &d) == 3 && y >= 1970 && m >= 1 && m <= 12 && d >= 1 &&
                 d <= 31;
            if (ok) {
                // Days from 1970-01-01 to the date (civil calendar).
                y -= m <= 2;
                // Years are counted from March, which puts the leap day at the end, and grouped in
                // eras of 400 years, each 146097 days long.
                const int era = y / 400;
                const int yoe = y - era * 400;
                const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
                const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
                // For 2026-12-01: era 5, year 26 of it, doy 275, doe 9490 + 6 + 275 = 9771, so
                // 730485 + 9771 - 719468 = 20788 days, which is the default startMs.
                o.startMs = (static_cast<std::int64_t>(era) * 146097 + doe - 719468) * kDayMs;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << "datagen: bad argument " << a << (v ? std::string(" ") + v : "")
                      << "\nusage: datagen --db PATH [--devices N] [--days D] [--seed S] [--start YYYY-MM-DD]"
                         " [--truth FILE] [--wire FILE]\n";
            return 2;
        }
        ++i;
    }
    if (o.db.empty() && o.wire.empty()) {
        std::cerr << "datagen: give --db PATH or --wire FILE\n";
        return 2;
    }
    // The options must be final here, as the simulation refers to them and sizes its vectors from
    // them.
    Simulation sim(o);
    DbWriter db;
    // Opened before any device is simulated, so a bad path ends the run at once.
    if (!o.db.empty() && !db.open(o.db)) return 1;
    std::ofstream wire;
    if (!o.wire.empty()) wire.open(o.wire, std::ios::binary);
    // In chunks of devices, so that memory stays small for any number of them.
    constexpr int kChunk = 5000;
    std::size_t batches = 0;
    // 12000 devices run as 0 to 4999, 5000 to 9999 and 10000 to 11999. Batches are written chunk
    // by chunk, so row ids follow arrival time within a chunk but not over the whole database.
    for (int from = 0; from < o.devices; from += kChunk) {
        sim.run(from, std::min(o.devices, from + kChunk));
        batches += sim.batches().size();
        if (!o.db.empty() && !db.write(sim.batches())) return 1;
        if (!o.wire.empty()) {
            for (const Batch& b : sim.batches())
                wire << formBody(sb::buildBatchText(b.events)) << '\n';
            // A stream's error state lasts, so a file that could not be opened is also caught
            // here, after the first chunk.
            if (!wire) {
                std::cerr << "datagen: cannot write " << o.wire << "\n";
                return 1;
            }
        }
    }
    // Written last, because the totals are complete only after the final chunk.
    if (!o.truth.empty()) {
        std::ofstream truth(o.truth);
        truth << sim.truthJson().dump(1) << '\n';
        if (!truth) {
            std::cerr << "datagen: cannot write " << o.truth << "\n";
            return 1;
        }
    }
    std::cout << "datagen: " << o.devices << " devices, " << batches << " batches\n";
    return 0;
}
