#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../support/CollectorProcess.h"
#include "../../support/TempDir.h"
#include "platform/http/HttpClient.h"
#include "platform/log/Log.h"

extern char** environ;

namespace sb {
namespace {

using namespace std::chrono_literals;

#ifdef SANDBAG_COLLECTOR_PATH

struct Completed {
    std::optional<HttpResult> result;
    int calls = 0;
};

HttpClient::Completion recordInto(Completed& c) {
    return [&c](const HttpResult& r) {
        c.result = r;
        ++c.calls;
    };
}

// Polls like a frame loop would; answers how many polls it took.
int pollUntilDone(HttpClient& client, const Completed& c, std::chrono::milliseconds timeout = 60s) {
    int polls = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!c.result && std::chrono::steady_clock::now() < deadline) {
        client.poll();
        ++polls;
        std::this_thread::sleep_for(2ms);
    }
    return polls;
}

class HttpClientTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path db = dir / "events.sqlite";
    Log log;
};

TEST_F(HttpClientTest, PostsTheBatchFormAndTheCollectorStoresIt) {
    Collector collector(db);
    ASSERT_GT(collector.port(), 0);
    HttpClient client(log);
    // Characters that the form encoding must carry through unchanged.
    const std::string batch = R"([{"type":"a","q":"x&datas=y+z %41 é"},{"type":"b","n":0.99}])";
    const FormField fields[] = {{"datas", batch}};
    Completed done;
    const auto submitted = client.postForm(collector.url(), fields, recordInto(done));
    ASSERT_TRUE(submitted.accepted) << submitted.error;
    EXPECT_EQ(client.inFlight(), 1U);
    pollUntilDone(client, done);
    ASSERT_TRUE(done.result);
    EXPECT_TRUE(done.result->ok) << done.result->error;
    EXPECT_EQ(done.result->status, 200);
    EXPECT_TRUE(done.result->error.empty());
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(client.inFlight(), 0U);

    EXPECT_EQ(column(db, "SELECT datas FROM batches"), std::vector<std::string>{batch});
    EXPECT_EQ(column(db, "SELECT type FROM events ORDER BY position"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(HttpClientTest, ReportsHttpErrorsAndNetworkFailures) {
    Collector failing(dir / "a.sqlite", {"--fail-status", "500"});
    Collector redirecting(dir / "d.sqlite", {"--fail-status", "302"});
    Collector dropping(dir / "b.sqlite", {"--drop"});
    Collector stopped(dir / "c.sqlite");
    const std::string closedUrl = stopped.url();
    stopped.stop();

    const struct {
        const char* name;
        std::string url;
        long status;
        const char* error;
    } cases[] = {
        {"500 answer", failing.url(), 500, "HTTP status 500"},
        {"302 answer: a redirect is not a delivery", redirecting.url(), 302, "redirects are not followed"},
        {"dropped connection", dropping.url(), 0, ""},
        {"nobody listening", closedUrl, 0, ""},
    };
    HttpClient client(log);
    const FormField fields[] = {{"datas", R"([{"type":"a"}])"}};
    for (const auto& c : cases) {
        Completed done;
        ASSERT_TRUE(client.postForm(c.url, fields, recordInto(done)).accepted) << c.name;
        pollUntilDone(client, done);
        ASSERT_TRUE(done.result) << c.name;
        EXPECT_FALSE(done.result->ok) << c.name;
        EXPECT_EQ(done.result->status, c.status) << c.name;
        EXPECT_FALSE(done.result->error.empty()) << c.name;
        EXPECT_NE(done.result->error.find(c.error), std::string::npos)
            << c.name << ": " << done.result->error;
    }
    EXPECT_TRUE(column(dir / "a.sqlite", "SELECT datas FROM batches").empty());
    EXPECT_TRUE(column(dir / "d.sqlite", "SELECT datas FROM batches").empty());
}

TEST_F(HttpClientTest, RefusesPlainHttpToOtherHostsWithoutTouchingTheNetwork) {
    HttpClient client(log);
    const FormField fields[] = {{"datas", "[]"}};
    Completed done;
    const auto submitted = client.postForm("http://collect.example.com/eventv5", fields, recordInto(done));
    EXPECT_FALSE(submitted.accepted);
    EXPECT_NE(submitted.error.find("plain http to collect.example.com refused"), std::string::npos)
        << submitted.error;
    EXPECT_EQ(client.inFlight(), 0U);
    client.poll();
    EXPECT_EQ(done.calls, 0);
    EXPECT_EQ(log.count("HTTP: plain http to collect.example.com refused"), 1U);
    ASSERT_FALSE(log.recent().empty());
    EXPECT_EQ(log.recent().back().kind, LogKind::Error);
}

TEST_F(HttpClientTest, NeverBlocksTheFrameAndKeepsToTheConcurrencyAsked) {
    Collector slow(db, {"--delay-ms", "700"});
    HttpClient client(log); // one request in flight at a time by default
    const FormField fields[] = {{"datas", R"([{"type":"a"}])"}};
    Completed first;
    Completed second;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.postForm(slow.url(), fields, recordInto(first)).accepted);
    const auto busy = client.postForm(slow.url(), fields, recordInto(second));
    EXPECT_FALSE(busy.accepted);
    EXPECT_NE(busy.error.find("in flight"), std::string::npos);

    // The server holds its answer for 700 ms: a poll that waited for it would end with the answer.
    // (No bound on how long a poll takes: a loaded machine may stop any thread for a while.)
    client.poll();
    EXPECT_FALSE(first.result);
    pollUntilDone(client, first);
    ASSERT_TRUE(first.result);
    EXPECT_TRUE(first.result->ok) << first.result->error;
    EXPECT_GE(std::chrono::steady_clock::now() - start, 650ms);
    EXPECT_TRUE(client.postForm(slow.url(), fields, recordInto(second)).accepted);
    EXPECT_EQ(second.calls, 0);
}

TEST_F(HttpClientTest, TimesOutASilentServer) {
    Collector slow(db, {"--delay-ms", "1500"});
    HttpClient::Options options;
    options.totalTimeout = 300ms;
    HttpClient client(log, options);
    const FormField fields[] = {{"datas", R"([{"type":"a"}])"}};
    Completed done;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.postForm(slow.url(), fields, recordInto(done)).accepted);
    pollUntilDone(client, done);
    ASSERT_TRUE(done.result);
    EXPECT_FALSE(done.result->ok);
    // Given up on, not answered: the server would have answered at 1.5 s.
    EXPECT_NE(done.result->error.find("imed out"), std::string::npos) << done.result->error;
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(HttpClientTest, CollectorRejectsBodiesThatAreNotBatches) {
    Collector collector(db);
    HttpClient client(log);
    const std::string deep = "[{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}]";
    const struct {
        std::vector<FormField> fields;
        const char* reason;
    } cases[] = {
        {{{"datas", "not json"}}, "datas is not JSON"},
        {{{"datas", R"({"type":"a"})"}}, "not an array"},
        {{{"datas", "[]"}}, "empty array"},
        {{{"datas", R"([{"type":"a"},2])"}}, "element 1 is not an object"},
        {{{"datas", R"([[{"type":"a"}]])"}}, "element 0 is an array"},
        {{{"datas", deep}}, "nested too deeply"},
        {{{"other", R"([{"type":"a"}])"}}, "exactly one form field datas"},
        {{{"datas", R"([{"type":"a"}])"}, {"datas", R"([{"type":"b"}])"}}, "exactly one form field datas"},
    };
    for (const auto& c : cases) {
        Completed done;
        ASSERT_TRUE(client.postForm(collector.url(), c.fields, recordInto(done)).accepted);
        pollUntilDone(client, done);
        ASSERT_TRUE(done.result);
        EXPECT_EQ(done.result->status, 400) << c.reason;
        EXPECT_NE(done.result->bodyStart.find(c.reason), std::string::npos) << done.result->bodyStart;
    }
    EXPECT_TRUE(column(db, "SELECT datas FROM batches").empty());
}

TEST_F(HttpClientTest, CollectorStopsAfterMaxRequests) {
    Collector collector(db, {"--max-requests", "2"});
    HttpClient client(log);
    const FormField fields[] = {{"datas", R"([{"type":"a"}])"}};
    for (int i = 0; i < 2; ++i) {
        Completed done;
        ASSERT_TRUE(client.postForm(collector.url(), fields, recordInto(done)).accepted);
        pollUntilDone(client, done);
        ASSERT_TRUE(done.result);
        EXPECT_TRUE(done.result->ok) << done.result->error;
    }
    EXPECT_EQ(collector.waitExit(10s), std::optional<int>(0));
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM events"), std::vector<std::string>{"2"});
}

#endif

} // namespace
} // namespace sb
