#include "../support/CollectorProcess.h"
#include "TestSupport.h"
#include "UploadRun.h"

#include "analytics/Analytics.h"
#include "analytics/EventLogStore.h"
#include "platform/engine/Engine.h"
#include "platform/serial/BinarySerializer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <set>
#include <sys/stat.h>

namespace sb {
namespace {

#ifdef SANDBAG_COLLECTOR_PATH

// An event whose "type" is missing or not a string throws here, so it fails the test rather than
// passing as an empty name.
std::string typeOf(const std::string& event) {
    return nlohmann::json::parse(event)["type"];
}

std::string base(const Collector& c) {
    return "http://127.0.0.1:" + std::to_string(c.port());
}

// The events of the log on disk (the file and its journal), by type.
std::vector<std::string> typesOnDisk(const std::filesystem::path& data) {
    std::vector<std::string> types;
    for (const auto& e : readEventLogFiles(data / "tw_an_el5").events)
        types.push_back(typeOf(e));
    return types;
}

// Tells a log file that was replaced by a new one from a file left in place, because a replacement
// has its own inode number. A missing file gives 0, so two missing files compare equal.
ino_t inodeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string padding(std::size_t n) {
    return std::string(n, 'p');
}

TEST(AnalyticsUpload, TheFirstUploadStartsAfterThePushIntervalAndEmptiesLogAndFile) {
    test::TempDir dir;
    Collector collector(dir / "events.sqlite");
    ASSERT_GT(collector.port(), 0);
    UploadRun run(dir / "data", base(collector));
    Analytics::LogEvent("one");
    Analytics::LogEvent("two");
    bool started = false;
    // The lambda stores its last result in `started`, so the assertion below sees whether a
    // request began or the ten seconds ran out.
    run.runUntil([&] { return started = Analytics::IsRequestRunning(); }, 10.0);
    ASSERT_TRUE(started);
    EXPECT_GT(run.engine->time().time, 3.0);
    // Two frames of 1/60 s are allowed past the three-second interval: the start falls on a frame
    // boundary, so it can't land on 3.0 exactly.
    EXPECT_LT(run.engine->time().time, 3.0 + 2.0 / 60.0);
    ASSERT_TRUE(run.runUntil([] { return !Analytics::IsRequestRunning(); }, 20.0));
    EXPECT_TRUE(Analytics::EventLogSnapshot().empty());
    // Ordering by id gives the order of storing. The idfaCollected event comes last because it is
    // recorded once frames run, after the test has logged its two events.
    const auto stored =
        column(dir / "events.sqlite", "SELECT json_extract(event, '$.type') FROM events ORDER BY id");
    EXPECT_EQ(stored, (std::vector<std::string>{"install", "session_start", "one", "two", "idfaCollected"}));
    EXPECT_TRUE(typesOnDisk(dir / "data").empty());
    // An empty log never makes a request.
    run.runFor(8.0);
    // Eight seconds cover more than two push intervals, so an upload of an empty log would have
    // had time to happen. The count stays at the five events above.
    EXPECT_EQ(column(dir / "events.sqlite", "SELECT count(*) FROM events"), (std::vector<std::string>{"5"}));
}

TEST(AnalyticsUpload, FailuresGrowTheIntervalRequeueBehindNewerEventsAndASuccessResetsIt) {
    test::TempDir dir;
    // This collector answers 500 to the uploads, so nothing leaves the client until the endpoint
    // is switched further down.
    Collector failing(dir / "bad.sqlite", {"--fail-status", "500"});
    ASSERT_GT(failing.port(), 0);
    UploadRun run(dir / "data", base(failing));
    Analytics::LogEvent("early");
    ASSERT_TRUE(run.runUntil([] { return Analytics::IsRequestRunning(); }, 10.0));
    Analytics::LogEvent("later"); // recorded while the first batch is out
    run.runUntil([&] { return run.failures.size() == 3; }, 30.0);
    ASSERT_EQ(run.failures.size(), 3u);
    // Attempts start on the first frame past the grown interval, whenever the answers came.
    ASSERT_GE(run.starts.size(), 3u);
    // Each failure adds a second to the interval of 3 s: the second attempt comes 4 s after the
    // first, the third 5 s after the second, and the third failure leaves it at 6 s. The tolerance
    // of 0.05 s is three frames.
    EXPECT_NEAR(run.starts[1] - run.starts[0], 4.0, 0.05);
    EXPECT_NEAR(run.starts[2] - run.starts[1], 5.0, 0.05);
    EXPECT_FLOAT_EQ(Analytics::CurrentPushInterval(), 6.f);
    EXPECT_TRUE(run.engine->log().contains("TW_ANALYTICS: API ERROR: "));

    // The first failed batch went back behind "later"; the next attempts took the whole log.
    std::vector<std::string> order;
    for (const auto& e : Analytics::EventLogSnapshot())
        order.push_back(typeOf(e));
    // When the first batch failed, the log held just "later", so the batch was appended after it.
    // The following attempts sent everything, and putting a whole log back into an empty one keeps
    // its order.
    EXPECT_EQ(order,
              (std::vector<std::string>{"later", "install", "session_start", "early", "idfaCollected"}));

    // The client keeps running and only its endpoint changes, so the next attempt carries the same
    // five events with the grown interval still in force.
    Collector good(dir / "good.sqlite");
    Analytics::SetEndpointBaseUrl(base(good));
    ASSERT_TRUE(
        run.runUntil([] { return Analytics::EventLogSnapshot().empty() && !Analytics::IsRequestRunning(); },
                     run.engine->time().time + 20.0));
    EXPECT_FLOAT_EQ(Analytics::CurrentPushInterval(), 3.f);
    EXPECT_EQ(column(dir / "good.sqlite", "SELECT count(*) FROM events"), (std::vector<std::string>{"5"}));
}

TEST(AnalyticsUpload, OneRequestAtATimeAndNoNewAttemptWhileTimeStandsStill) {
    test::TempDir dir;
    // The answer is delayed in real time while the frames below run without sleeping, so 600 of
    // them are expected to pass before the 1.5 seconds are over.
    Collector slow(dir / "events.sqlite", {"--delay-ms", "1500"});
    ASSERT_GT(slow.port(), 0);
    UploadRun run(dir / "data", base(slow));
    ASSERT_TRUE(run.runUntil([] { return Analytics::IsRequestRunning(); }, 10.0));
    Analytics::LogEvent("while in flight");
    // Ten seconds of game time pass while the request is out: no second request.
    for (int i = 0; i < 600; ++i)
        run.engine->frame(Engine::kHeadlessStep);
    EXPECT_TRUE(Analytics::IsRequestRunning());
    // A batch that is out is not part of the snapshot, so only the event logged during the request
    // is counted.
    EXPECT_EQ(Analytics::EventLogSnapshot().size(), 1u);

    // At time scale 0 the requests still complete, and one that is due still starts.
    run.engine->time().timeScale = 0.f;
    // Four rows are install, session_start and idfaCollected from the first batch and "while in
    // flight" from the second. The second was overdue, since ten seconds of game time had passed
    // by the time the scale became 0.
    auto stored = [&] { return column(dir / "events.sqlite", "SELECT count(*) FROM events").front(); };
    // Game time stands still here, so the limit can't end the wait; only the two finished uploads
    // do.
    ASSERT_TRUE(run.runUntil([&] { return stored() == "4" && !Analytics::IsRequestRunning(); }, 1e9));

    // Not due when the game stopped: nothing starts until game time moves again.
    Analytics::LogEvent("paused");
    // The sleeps give at least 200 ms of real time, so a request wrongly started from the wall
    // clock or from the frame count has a chance to show.
    for (int i = 0; i < 200; ++i) {
        run.engine->frame(Engine::kHeadlessStep);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(Analytics::IsRequestRunning());
    run.engine->time().timeScale = 1.f;
    // The remaining wait is at most the interval of 3 s, and the extra 0.1 s leaves room for frame
    // steps.
    EXPECT_TRUE(run.runUntil([] { return Analytics::IsRequestRunning(); }, run.engine->time().time + 3.1));
}

TEST(AnalyticsUpload, PlainHttpToAnotherHostIsRefusedAndEventsStay) {
    test::TempDir dir;
    UploadRun run(dir / "data", "http://collect.example.com");
    run.runFor(5.0);
    EXPECT_TRUE(run.engine->log().contains("TW_ANALYTICS: upload endpoint refused"));
    EXPECT_EQ(Analytics::EventLogSnapshot().size(), 3u); // install, session_start, idfaCollected
    EXPECT_FALSE(Analytics::IsRequestRunning());
}

TEST(AnalyticsUpload, AKillDuringTheRequestLosesNothing) {
    test::TempDir dir;
    // Three seconds of delay keep the request open while the child saves, reports and is killed.
    Collector stalled(dir / "events.sqlite", {"--delay-ms", "3000"});
    ASSERT_GT(stalled.port(), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return from this block, or it would go on running the parent's test. It
    // loops until the kill, so the destructor of `run` never gets to save or finish anything.
    if (child == 0) {
        close(ready[0]);
        {
            UploadRun run(dir / "data", base(stalled));
            Analytics::LogEvent("precious");
            run.runUntil([] { return Analytics::IsRequestRunning(); }, 10.0);
            Analytics::LogEvent("recorded in flight");
            run.engine->applicationPause(true); // a save while the batch is out
            // A '0' would mean that the request had already ended, and the kill would then show
            // nothing about a batch in flight.
            const char ok = Analytics::IsRequestRunning() ? '1' : '0';
            (void)!write(ready[1], &ok, 1);
            for (;;) {
                run.engine->frame(Engine::kHeadlessStep);
                std::this_thread::sleep_for(5ms);
            }
        }
    }
    // With the parent's write end closed, a child that dies before reporting makes the read return
    // 0 and fail the assertion instead of blocking for good.
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ok, '1');
    kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child guarantees that it has stopped writing before its files are read.
    waitpid(child, &status, 0);

    // This reads the log file alone, without its journal, so the save at the pause must have put
    // the batch in flight there too. The batch stands ahead of the event recorded after it was
    // sent.
    auto onDisk = readStringListFile(dir / "data" / "tw_an_el5");
    ASSERT_TRUE(onDisk.ok()) << onDisk.error;
    std::vector<std::string> types;
    for (const auto& e : onDisk.value)
        types.push_back(typeOf(e));
    EXPECT_EQ(types, (std::vector<std::string>{"install", "session_start", "precious", "idfaCollected",
                                               "recorded in flight"}));
}

// Runs one request per kind of answer. A failure must leave memory and disk with all four events,
// while the 204 must empty both.
TEST(AnalyticsUpload, EveryAnswerButA2xxIsAFailureThatKeepsTheBatchWithoutRewritingTheLog) {
    struct Case {
        std::vector<std::string> flags;
        const char* error; // part of the "API ERROR" line
    };
    const Case cases[] = {
        {{"--fail-status", "302"}, "HTTP status 302"},
        {{"--fail-status", "204"}, nullptr}, // a success: no body needed
        {{"--fail-status", "503"}, "HTTP status 503"},
        {{"--garbage"}, "API ERROR: "},
        {{"--cut-body"}, "API ERROR: "},
        {{"--drop"}, "API ERROR: "},
        {{"--delay-ms", "2000"}, "timed out"}, // hangs past the request's time-out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags[0] + (c.flags.size() > 1 ? " " + c.flags[1] : ""));
        test::TempDir dir;
        Collector collector(dir / "events.sqlite", c.flags);
        ASSERT_GT(collector.port(), 0);
        UploadRun run(dir / "data", base(collector));
        // Only the hanging server meets a short time-out: a loaded machine may take longer than
        // that to answer the others.
        if (c.flags[0] == "--delay-ms") Analytics::SetUploadTimeout(300ms);
        Analytics::LogEvent("precious");
        ASSERT_TRUE(run.runUntil([] { return Analytics::IsRequestRunning(); }, 10.0));
        // Taken once the request is out, so writes made while recording don't count; the
        // comparison below covers just the handling of the answer.
        const ino_t file = inodeOf(dir / "data" / "tw_an_el5");
        // The answer's frame also made the disk agree; the next attempt may start on the frame after.
        ASSERT_TRUE(run.runUntil([] { return !Analytics::IsRequestRunning(); }, 600.0));
        if (!c.error) {
            EXPECT_TRUE(run.failures.empty());
            EXPECT_TRUE(Analytics::EventLogSnapshot().empty());
            EXPECT_TRUE(typesOnDisk(dir / "data").empty());
            continue;
        }
        ASSERT_EQ(run.failures.size(), 1u);
        const std::vector<std::string> all = {"install", "session_start", "precious", "idfaCollected"};
        EXPECT_EQ(Analytics::EventLogSnapshot().size(), all.size());
        EXPECT_EQ(typesOnDisk(dir / "data"), all);
        EXPECT_TRUE(run.engine->log().contains(std::string("TW_ANALYTICS: API ERROR: ")));
        // For the statuses and the time-out this also pins the reason. For the other cases it
        // repeats the line before, as their exact wording is left open.
        EXPECT_TRUE(run.engine->log().contains(c.error));
        EXPECT_EQ(inodeOf(dir / "data" / "tw_an_el5"), file); // bookkeeping only in the journal
        EXPECT_FLOAT_EQ(Analytics::CurrentPushInterval(), 4.f);
    }
}

// Sends a backlog under two body limits. A limit of 600000 bytes must never be met by a 413,
// because the client's own cap stays below it, while 150000 is too small for the first batches.
TEST(AnalyticsUpload, ABacklogGoesInCappedBatchesOldestFirstAndA413HalvesThem) {
    struct Case {
        const char* maxBody;
        bool expect413;
    };
    // 3,000 events of about 1 KiB of form body each: the whole backlog is about 3 MB.
    for (const Case c : {Case{"600000", false}, Case{"150000", true}}) {
        SCOPED_TRACE(c.maxBody);
        test::TempDir dir;
        Collector collector(dir / "events.sqlite", {"--max-body-bytes", c.maxBody});
        ASSERT_GT(collector.port(), 0);
        UploadRun run(dir / "data", base(collector), 0.5f);
        constexpr int kEvents = 3000;
        for (int i = 0; i < kEvents; ++i) {
            ValueMap p;
            p.set("n", static_cast<std::int32_t>(i));
            p.set("pad", padding(300));
            Analytics::LogEvent("backlog", p);
        }
        // One frame is enough to bring the recorded events to disk, and no upload is due yet.
        run.engine->frame(Engine::kHeadlessStep);
        const auto onDisk = [&] { return readEventLogFiles(dir / "data" / "tw_an_el5").events.size(); };
        const std::size_t total = onDisk();
        // The two extra events are install and session_start; idfaCollected has not been recorded
        // at this point.
        ASSERT_EQ(total, kEvents + 2u);

        // Each accepted batch leaves the files at once.
        auto batches = [&] { return column(dir / "events.sqlite", "SELECT count(*) FROM batches").front(); };
        // Stops between two batches: the first is stored and its answer has been handled, so its
        // events should have left the files.
        ASSERT_TRUE(run.runUntil([&] { return batches() == "1" && !Analytics::IsRequestRunning(); }, 200.0));
        run.engine->frame(Engine::kHeadlessStep);
        const std::size_t first =
            std::stoul(column(dir / "events.sqlite", "SELECT count(*) FROM events").front());
        EXPECT_LE(first, Analytics::kBatchMaxEvents);
        // If the first batch held 500 events, 3002 + 1 - 500 = 2503 would have to remain. A next
        // batch already in flight still counts, as its events stay on disk until they are
        // accepted.
        EXPECT_EQ(onDisk(), total + 1 - first); // idfaCollected came meanwhile

        ASSERT_TRUE(run.runUntil(
            [] { return Analytics::EventLogSnapshot().empty() && !Analytics::IsRequestRunning(); }, 400.0));
        const auto sizes = column(dir / "events.sqlite", "SELECT length(datas) FROM batches ORDER BY id");
        for (const auto& size : sizes)
            EXPECT_LE(std::stoul(size), Analytics::kBatchMaxBodyBytes);
        const auto ns =
            column(dir / "events.sqlite",
                   "SELECT json_extract(event, '$.n') FROM events WHERE type = 'backlog' ORDER BY id");
        ASSERT_EQ(ns.size(), static_cast<std::size_t>(kEvents));
        // With a 413 among the answers the order is not checked, only that the events are
        // complete.
        if (!c.expect413) {
            // Oldest first: without failures they arrive in the order they were recorded.
            for (int i = 0; i < kEvents; ++i)
                ASSERT_EQ(ns[static_cast<std::size_t>(i)], std::to_string(i));
        }
        EXPECT_EQ(run.engine->log().contains("HTTP status 413"), c.expect413);
        // Together with the row count above this shows that each number arrived exactly once: 3000
        // rows holding 3000 different numbers leave no room for a repeat or a gap.
        EXPECT_EQ(column(dir / "events.sqlite",
                         "SELECT count(DISTINCT json_extract(event, '$.n')) FROM events"
                         " WHERE type = 'backlog'")
                      .front(),
                  std::to_string(kEvents));
        EXPECT_TRUE(typesOnDisk(dir / "data").empty());
    }
}

TEST(AnalyticsUpload, AtQuitARequestInFlightGetsUpToOneSecondToFinish) {
    struct Case {
        const char* delayMs;
        bool arrives;
    };
    // 100 ms lies well inside the second that quitting allows, and 2500 ms lies well outside it.
    for (const Case c : {Case{"100", true}, Case{"2500", false}}) {
        SCOPED_TRACE(c.delayMs);
        test::TempDir dir;
        Collector collector(dir / "events.sqlite", {"--delay-ms", c.delayMs});
        ASSERT_GT(collector.port(), 0);
        UploadRun run(dir / "data", base(collector));
        ASSERT_TRUE(run.runUntil([] { return Analytics::IsRequestRunning(); }, 10.0));
        const auto start = std::chrono::steady_clock::now();
        run.engine->quit();
        const auto took = std::chrono::steady_clock::now() - start;
        // No upper bound on the wall time: the late answer not arriving shows the quit gave up.
        if (c.arrives) {
            // The three rows are install, session_start and idfaCollected, so the answer was
            // awaited and also handled before quit() returned.
            EXPECT_EQ(column(dir / "events.sqlite", "SELECT count(*) FROM events").front(), "3");
            EXPECT_TRUE(typesOnDisk(dir / "data").empty()); // the next run does not send it again
        } else {
            // Shows that the quit really waited for the answer before giving up, with 100 ms of
            // slack below the full second. The unanswered batch must then still be on disk for the
            // next run.
            EXPECT_GE(took, 900ms);
            EXPECT_EQ(typesOnDisk(dir / "data"),
                      (std::vector<std::string>{"install", "session_start", "idfaCollected"}));
        }
    }
}

// A kill at any moment loses nothing recorded before the last frame that completed, with no
// endpoint at all (nothing is ever saved by an upload) and with one that fails every request.
TEST(AnalyticsUpload, AKillLosesNothingRecordedBeforeTheLastCompletedFrame) {
    for (const bool withEndpoint : {false, true}) {
        SCOPED_TRACE(withEndpoint ? "failing endpoint" : "no endpoint");
        test::TempDir dir;
        Collector failing(dir / "events.sqlite", {"--fail-status", "500"});
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(done[0]);
            // An interval of 0.2 s makes several failed uploads fall within the run, so the kill
            // can also hit the handling of failures.
            UploadRun run(dir / "data", withEndpoint ? base(failing) : "", 0.2f);
            for (std::int32_t frame = 0;; ++frame) {
                ValueMap p;
                p.set("n", frame);
                Analytics::LogEvent("frame", p);
                // The number goes out only after frame() has returned, so a number the parent
                // reads stands for a frame whose event must already be on disk.
                run.engine->frame(Engine::kHeadlessStep);
                (void)!write(done[1], &frame, sizeof frame);
                std::this_thread::sleep_for(1ms);
            }
        }
        // Without this the parent would itself hold the pipe open, and the draining loop after the
        // kill would never reach its end.
        close(done[1]);
        std::int32_t last = -1;
        // Lets the child complete frames 0 to 150 before the kill, or stops early if the child
        // ends and the pipe closes.
        for (std::int32_t n = 0; last < 150 && read(done[0], &n, sizeof n) == sizeof n;)
            last = n;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // The child may have finished more frames between the last read and the kill. Their
        // numbers are still in the pipe, and reading them raises `last` to the newest frame that
        // was reported.
        for (std::int32_t n = 0; read(done[0], &n, sizeof n) == sizeof n;)
            last = n;
        close(done[0]);

        std::set<int> seen;
        for (const auto& e : readEventLogFiles(dir / "data" / "tw_an_el5").events) {
            const auto j = nlohmann::json::parse(e);
            if (j["type"] == "frame") seen.insert(j["n"].get<int>());
        }
        // Frames after `last` are not checked, since the kill may have come before they completed.
        // An event found twice does no harm either, as `seen` is a set.
        for (int n = 0; n <= last; ++n)
            ASSERT_TRUE(seen.count(n)) << "event of frame " << n << " lost; last completed frame " << last;
    }
}

#endif

} // namespace
} // namespace sb
