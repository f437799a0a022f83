/*
 * Checks the command line, the input scripts, the trace format and whole headless runs, from the
 * parsers up to the built program. The parser tests compare an error text with an expected part of
 * it. Some run tests drive a GameApp in process: boot it, hand it a script, then step it frame by
 * frame and look at the world. Others start the executable through the shell and judge its exit
 * status, its output and the files it leaves. Runs within one such test share a temporary folder,
 * so later runs meet what earlier ones stored or overwrote.
 */
#include "ads/TarnwickAdManager.h"
#include "analytics/Analytics.h"
#include "app/GameApp.h"
#include "app/RunOptions.h"
#include "app/Script.h"
#include "app/TraceWriter.h"
#include "core/LevelConfig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

using namespace sb;
namespace fs = std::filesystem;

namespace {

// The random number keeps test runs apart. create_directories accepts a folder that already
// exists, so the separation rests on that number alone.
fs::path tempDir(const std::string& name) {
    fs::path p =
        fs::temp_directory_path() / ("sandbag-" + name + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(p);
    return p;
}

// The limits on frames and seconds agree at 60 frames a second: 16666666 s is 999999960 frames,
// within 1000000000, while 16666667 s would be 1000000020.
TEST(RunOptions, BadFlagsGiveOneLineReasons) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--frames"}, "option --frames needs a value"},
        {{"--frames", "ten"}, "--frames needs an integer from 0 to 1000000000, got 'ten'"},
        {{"--seconds", "-1"}, "--seconds needs a number from 0 to 16666666, got '-1'"},
        {{"--frames", "1", "--seconds", "1"}, "give either --frames or --seconds"},
        {{"--print-settings"}, "need --data-dir"},
        {{"--wat"}, "unknown option '--wat'"},
        {{"--seconds", "16666667"}, "--seconds needs a number from 0 to 16666666"},
        {{"--ads", "{\"fill\": 2}"}, "--ads: "},
        {{"--endpoint", "notaurl"}, "--endpoint 'notaurl': not a valid absolute URL"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so a reason left by the case before cannot satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(parseRunOptions(c.args, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    auto o =
        parseRunOptions({"--headless", "--seconds", "2.5", "--seed", "9", "--data-dir", "/tmp/x"}, error);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->headless);
    // 2.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(*o->seconds, 2.5);
    EXPECT_EQ(o->seed, 9u);
    // Accepted at the edges of their ranges.
    o = parseRunOptions({"--seconds", "16666666", "--level", "1000000", "--ads", "nofill", "--endpoint",
                         "http://127.0.0.1:8080/"},
                        error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(*o->startLevel, 1000000);
}

TEST(Script, StepsAreParsedSortedAndBadLinesNamed) {
    std::string error;
    // The comment and the blank line give no step, so six lines become four steps. The press at
    // 0.5 s stands after the pointer step at 1.5 s in the text but must come out first.
    auto steps = parseScript("# a drag\n"
                             "{\"at\": 1.5, \"pointer\": \"down\", \"x\": 270, \"y\": 800}\n"
                             "\n"
                             "{\"at\": 0.5, \"press\": \"ContinueButton\"}\n"
                             "{\"at\": 2, \"pointer\": \"drag\", \"x\": 1, \"y\": 2, \"id\": 1}\n"
                             "{\"at\": 9, \"quit\": true}\n",
                             "s.jsonl", error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), 4u);
    EXPECT_EQ((*steps)[0].kind, ScriptStep::Kind::Press);
    EXPECT_EQ((*steps)[1].pointer, "down");
    EXPECT_EQ((*steps)[2].id, 1);
    EXPECT_EQ((*steps)[3].kind, ScriptStep::Kind::Quit);

    // Frame-keyed steps come after the time-keyed ones, in frame order.
    steps = parseScript("{\"frame\": 90, \"dump_ui\": \"ui.jsonl\"}\n"
                        "{\"at\": 1, \"press\": \"StoreButton\"}\n"
                        "{\"frame\": 30, \"screenshot\": \"a.png\"}\n",
                        "s.jsonl", error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), 3u);
    EXPECT_FALSE((*steps)[0].byFrame);
    EXPECT_EQ((*steps)[1].kind, ScriptStep::Kind::Screenshot);
    EXPECT_EQ((*steps)[1].frame, 30);
    EXPECT_EQ((*steps)[1].file, "a.png");
    EXPECT_EQ((*steps)[2].kind, ScriptStep::Kind::DumpUi);
    EXPECT_EQ((*steps)[2].line, 1);

    // The range cases fail at different widths: 1e400 is beyond a double, while 1e39 fits a double
    // but exceeds the largest float, about 3.4e38. Likewise the id 99999999999 is a whole number
    // but too large for a 32-bit int.
    const std::pair<const char*, const char*> bad[] = {
        {"{\"pointer\": \"down\", \"x\": 1, \"y\": 1}", "s.jsonl:1: needs \"at\""},
        {"{\"frame\": -1, \"quit\": true}", "\"frame\" must be an integer from 0 to 1000000000"},
        {"{\"frame\": 1.5, \"quit\": true}", "\"frame\" must be an integer"},
        {"{\"frame\": 1000000001, \"quit\": true}", "\"frame\" must be an integer"},
        {"{\"frame\": 1, \"at\": 1, \"quit\": true}", "give either \"at\" or \"frame\", not both"},
        {"{\"at\": 1e9, \"quit\": true}", "\"at\" must be at most 16666666 seconds"},
        {"{\"frame\": 3, \"screenshot\": \"\"}", "\"screenshot\" needs a file name"},
        {"{\"frame\": 3, \"dump_ui\": 7}", "\"dump_ui\" needs a file name"},
        {"{\"at\": 1, \"pointer\": \"up\", \"x\": 1, \"y\": 1, \"id\": 99999999999}",
         "\"id\" must be an integer from 0 to 2147483647"},
        {"{\"at\": 1, \"pointer\": \"up\", \"x\": 1e400, \"y\": 1}",
         "s.jsonl:1: \"x\" is out of range (1e400)"},
        {"{\"at\": 1, \"pointer\": \"up\", \"x\": 1, \"y\": 1e39}", "s.jsonl:1: \"y\" is out of range"},
        {"{\"at\": 1, \"pointer\": \"tap\", \"x\": 1, \"y\": 1}", "\"pointer\" must be"},
        {"{\"at\": 1, \"pointer\": \"up\", \"x\": 1}", "needs numbers \"x\" and \"y\""},
        {"{\"at\": 1, \"jump\": true}", "unknown step"},
        {"{\"frame\": 3, \"screenshot\": \"a.png\", \"dump_ui\": \"a.jsonl\"}",
         "s.jsonl:1: one action per line, not both \"screenshot\" and \"dump_ui\""},
        {"{\"at\": 1, \"pointer\": \"down\", \"x\": 1, \"y\": 1, \"press\": \"StoreButton\"}",
         "not both \"pointer\" and \"press\""},
        {"{\"at\": 1, \"pause\": 1}", "\"pause\" must be true or false"},
        {"not json", "not a JSON object"},
        {"{\"at\": -2, \"quit\": true}", "non-negative"},
    };
    for (const auto& [text, expected] : bad) {
        // `error` is shared with the good scripts and the earlier cases. Without the reset, a
        // refusal that set no reason could pass on an old one.
        error.clear();
        EXPECT_FALSE(parseScript(text, "s.jsonl", error)) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

TEST(Trace, LinesCarryOnlyFieldsThatDifferFromTheDefault) {
    StageConfig stage;
    stage.resourcePath = "Config/Level1";
    stage.index = 0;
    EventParam p;
    // A float 0.1 widened to double is 0.100000001490116; the line must show the short form 0.1.
    // The time is rounded to three places: 31/60 = 0.51667 becomes 0.517.
    p.ParamFloat = 0.1f;
    p.ParamStageConfig = &stage;
    EXPECT_EQ(
        traceLine(31, 31.0 / 60.0, "StageLoaded", p),
        R"({"frame":31,"time":0.517,"name":"StageLoaded","ParamFloat":0.1,"ParamStageConfig":"Config/Level1#0"})");
    // A new parameter object, so nothing set for the first line carries over. Frame, time and name
    // are written even when the time is 0.0; only the parameter fields are left out at their
    // defaults.
    EventParam q;
    q.ParamInt = -3;
    q.ParamVector2 = {270.f, 0.5f};
    q.ParamBool = true;
    EXPECT_EQ(
        traceLine(2, 0.0, "PointerDown", q),
        R"({"frame":2,"time":0.0,"name":"PointerDown","ParamInt":-3,"ParamVector2":[270.0,0.5],"ParamBool":true})");
}

TEST(HeadlessRun, BootSceneHandsOverToMainAfterHalfASecond) {
    RunOptions o;
    o.headless = true;
    o.contentDir = SANDBAG_CONTENT_DIR;
    o.dataDir = tempDir("boot");
    o.frames = 40;
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.boot(error)) << error;
    // The script pauses and resumes within the first half second. The hand-over to Main is still
    // expected on the same frame, so the pause must not delay it.
    app.setScript(
        *parseScript("{\"at\": 0.2, \"pause\": true}\n{\"at\": 0.3, \"pause\": false}\n", "s", error));
    // Thirty frames reach the half second with Boot still active; the single frame after them
    // makes the switch. One frame more or fewer in this loop would break one of the two scene
    // checks.
    for (int i = 0; i < 30; ++i)
        app.frame(Engine::kHeadlessStep);
    EXPECT_EQ(app.engine().world().activeSceneName(), "Boot");
    app.frame(Engine::kHeadlessStep);
    EXPECT_EQ(app.engine().world().activeSceneName(), "Main");
    // The count covers both loads, Boot and then Main. It serves as the baseline for the check
    // after the further 120 frames.
    EXPECT_EQ(app.engine().world().sceneLoadCount(), 2);
    EXPECT_NE(app.engine().world().find("EventManager"), nullptr);
    EXPECT_EQ(app.engine().world().find("Preloader"), nullptr);
    EXPECT_NE(app.summaryText().find("scenes loaded: Boot Main"), std::string::npos);
    // Start-up brought the services up before play.
    EXPECT_EQ(app.engine().time().targetFrameRate, 60);
    EXPECT_FALSE(TarnwickAdManager::Instance(app.engine()).DebugMode);
    EXPECT_NE(Analytics::instance(), nullptr);
    // "Main" is requested once and never again.
    for (int i = 0; i < 120; ++i)
        app.frame(Engine::kHeadlessStep);
    EXPECT_EQ(app.engine().world().sceneLoadCount(), 2);
}

// A file that cannot be opened gives an empty list, which the caller must rule out. A malformed
// line, an empty one included, makes the parser throw and so fails the test.
std::vector<nlohmann::json> readLines(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        out.push_back(nlohmann::json::parse(line));
    return out;
}

// Returns the first node with exactly this path, or null. The pointer leads into `dump`, so it
// holds only while that vector lives unchanged.
const nlohmann::json* findNode(const std::vector<nlohmann::json>& dump, const std::string& path) {
    for (const auto& n : dump)
        if (n["path"] == path) return &n;
    return nullptr;
}

// The store holds the time scale at 0: only frame-keyed steps reach its tabs, and the UI dump
// shows what they did.
TEST(HeadlessRun, FrameStepsRunWhileTheStoreHoldsTimeAndDumpTheUi) {
    const fs::path dir = tempDir("store");
    RunOptions o;
    o.headless = true;
    o.contentDir = SANDBAG_CONTENT_DIR;
    o.dataDir = dir / "data";
    o.firstScene = "Main";
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.boot(error)) << error;
    const std::string before = (dir / "before.jsonl").string(), after = (dir / "after.jsonl").string();
    // Two steps share frame 40 and must run in file order: the dump first, while the tab can still
    // be pressed, then the press. The second dump at frame 45 leaves the press a few frames to
    // take effect.
    auto steps = parseScript("{\"frame\": 30, \"press\": \"StoreButton\"}\n"
                             "{\"frame\": 40, \"dump_ui\": \"" +
                                 before +
                                 "\"}\n"
                                 "{\"frame\": 40, \"press\": \"StoreTab/ParticleTab\"}\n"
                                 "{\"frame\": 45, \"dump_ui\": \"" +
                                 after + "\"}\n",
                             "s", error);
    ASSERT_TRUE(steps) << error;
    app.setScript(std::move(*steps));
    // With neither frames nor seconds given, the plan is the frame of the last step plus 120, here
    // 165.
    EXPECT_EQ(app.plannedFrames(), 45 + 120);
    for (int i = 0; i < 50; ++i)
        app.frame(Engine::kHeadlessStep);
    EXPECT_EQ(app.engine().time().timeScale, 0.f);
    // Fifty frames at full speed would be about 0.83 s. The store opens at frame 30, about 0.5 s,
    // and game time stops there, so it must stay under 0.6 s while the frame count goes on.
    EXPECT_LT(app.engine().time().time, 0.6);
    EXPECT_FALSE(app.outputFailed());
    EXPECT_EQ(app.summary().errors, 0u);

    const auto first = readLines(before), second = readLines(after);
    ASSERT_FALSE(first.empty());
    const std::string tab = "UICanvas/StorePanel/StoreTab/ParticleTab";
    // findNode may return null, so each lookup is asserted before the result is dereferenced
    // below.
    ASSERT_TRUE(findNode(first, tab));
    EXPECT_EQ((*findNode(first, tab))["active"], true);
    EXPECT_EQ((*findNode(first, tab))["interactable"], true);
    // The chosen tab is no longer pressable: the press arrived.
    ASSERT_TRUE(findNode(second, tab));
    EXPECT_EQ((*findNode(second, tab))["interactable"], false);
}

// Both output streams are dropped, so this helper serves tests that need just the exit code. The
// shell splits `args` at spaces, so paths passed in must not contain any. The result is -1 when
// the command did not exit normally.
int runExe(const std::string& args) {
    const int status = std::system((std::string(SANDBAG_EXE) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each bad flag or script step: one line on stderr naming it, exit 2, before the game starts.
TEST(HeadlessRun, BadFlagsAndStepsAreRefusedWithOneLineAndExit2) {
    const fs::path dir = tempDir("refuse");
    struct Case {
        std::string args; // after --headless --data-dir; SCRIPT: a script with this one line
        const char* line; // expected on stderr
    };
    // The endpoint cases show that host and scheme both count: plain http to an outside host is
    // refused, and so is ftp to the loopback host, though the flag test above accepts http there.
    const Case cases[] = {
        {"--seconds 1e10", "sandbag: --seconds needs a number from 0 to 16666666, got '1e10'"},
        {"--frames 99999999999", "sandbag: --frames needs an integer from 0 to 1000000000"},
        {"--level 2147484", "sandbag: --level needs an integer from 1 to 1000000, got '2147484'"},
        {"--level 0", "sandbag: --level needs an integer from 1 to 1000000"},
        {"--ads garbage", "sandbag: --ads: "},
        {"--endpoint http://example.com", "sandbag: --endpoint 'http://example.com': "},
        {"--endpoint ftp://127.0.0.1", "sandbag: --endpoint 'ftp://127.0.0.1': "},
        {"SCRIPT{\"at\": 1e9, \"quit\": true}", ":1: \"at\" must be at most 16666666 seconds"},
        {"SCRIPT{\"at\": 1, \"pointer\": \"down\", \"x\": 1, \"y\": 2, \"id\": 99999999999}",
         ":1: \"id\" must be an integer from 0 to 2147483647"},
        {"SCRIPT{\"at\": 1, \"pointer\": \"down\", \"x\": 1e400, \"y\": 2}",
         ":1: \"x\" is out of range (1e400)"},
        {"SCRIPT{\"frame\": 2.5, \"dump_ui\": \"ui.jsonl\"}", ":1: \"frame\" must be an integer"},
        {"SCRIPT{\"frame\": 2, \"screenshot\": true}", ":1: \"screenshot\" needs a file name"},
    };
    for (const Case& c : cases) {
        std::string args = c.args;
        // The six characters of the marker are cut off and the rest goes into a file, since the
        // quotes and spaces of the JSON would not survive the unquoted shell command. The
        // temporary stream closes the file before the run reads it.
        if (args.rfind("SCRIPT", 0) == 0) {
            std::ofstream(dir / "s.jsonl") << args.substr(6) << "\n";
            args = "--script " + (dir / "s.jsonl").string();
        }
        const fs::path err = dir / "err.txt";
        const std::string cmd = std::string(SANDBAG_EXE) + " --headless --data-dir " +
                                (dir / "data").string() + " " + args + " >/dev/null 2>" + err.string();
        const int status = std::system(cmd.c_str());
        std::ifstream in(err);
        std::string first, rest;
        std::getline(in, first);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << c.args;
        EXPECT_NE(first.find(c.line), std::string::npos) << c.args << ": " << first;
        // The usage text may follow a bad flag; nothing else does.
        while (std::getline(in, rest))
            EXPECT_TRUE(rest.rfind("usage:", 0) == 0 || rest.rfind("       ", 0) == 0)
                << c.args << ": " << rest;
    }
    // The cases share one data folder that nothing here creates, so a single refused run that got
    // as far as opening its store would show up at the end.
    EXPECT_FALSE(fs::exists(dir / "data")) << "a refused run touches no data folder";
}

TEST(HeadlessRun, ExitCodesForGoodAndBadInput) {
    const fs::path dir = tempDir("exe");
    {
        std::ofstream(dir / "bad.jsonl") << "{\"at\": 1, \"pointer\": \"down\"}\n";
        std::ofstream(dir / "ok.jsonl") << "{\"at\": 0.1, \"quit\": true}\n";
    }
    const std::string data = "--data-dir " + (dir / "data").string();
    // The codes fall into groups: 0 for a completed run or look, 2 for a bad flag or a script that
    // is malformed or missing, and 1 when the content folder holds no game content.
    EXPECT_EQ(runExe("--headless --frames 5 " + data), 0);
    EXPECT_EQ(runExe("--headless " + data + " --script " + (dir / "ok.jsonl").string()), 0);
    EXPECT_EQ(runExe("--headless " + data + " --script " + (dir / "bad.jsonl").string()), 2);
    EXPECT_EQ(runExe("--headless " + data + " --script " + (dir / "none.jsonl").string()), 2);
    EXPECT_EQ(runExe("--headless --frames x"), 2);
    EXPECT_EQ(runExe("--headless " + data + " --content-dir " + dir.string()), 1);
    EXPECT_EQ(runExe(data + " --print-settings"), 0);

    // A UI dump that cannot be written makes the run exit 1; --quiet still says why, in one line.
    std::ofstream(dir / "dump.jsonl")
        << "{\"frame\": 2, \"dump_ui\": \"" << (dir / "no" / "ui.jsonl").string() << "\"}\n";
    const fs::path err = dir / "err.txt";
    const int status =
        std::system((std::string(SANDBAG_EXE) + " --headless --quiet --frames 5 " + data + " --script " +
                     (dir / "dump.jsonl").string() + " >/dev/null 2>" + err.string())
                        .c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    std::ifstream in(err);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The whole of stderr is compared, not a part of it, so a second message or a usage text would
    // fail. The folder `no` is never created, which is why the dump cannot be written.
    EXPECT_EQ(text, "sandbag: script line 1: cannot write the UI dump '" +
                        (dir / "no" / "ui.jsonl").string() + "'\n");

    // A step keyed by game time behind the open store never comes due: the run says so.
    std::ofstream(dir / "frozen.jsonl")
        << "{\"frame\": 60, \"press\": \"StoreButton\"}\n"
        << "{\"at\": 3, \"dump_ui\": \"" << (dir / "ui.jsonl").string() << "\"}\n";
    // The store opens at frame 60, and game time stops at 61/60 s, shown as 1.02. All 200 frames
    // would make 3.33 s at full speed, enough for the step at 3 s, so only the frozen clock keeps
    // it from coming due.
    const int frozen =
        std::system((std::string(SANDBAG_EXE) + " --headless --frames 200 " + data + " --script " +
                     (dir / "frozen.jsonl").string() + " >/dev/null 2>" + err.string())
                        .c_str());
    // A step that never came due is reported but is no failure: the run still exits with 0.
    EXPECT_EQ(WIFEXITED(frozen) ? WEXITSTATUS(frozen) : -1, 0);
    std::ifstream again(err);
    const std::string said{std::istreambuf_iterator<char>(again), {}};
    EXPECT_NE(said.find("sandbag: 1 script step never came due (first: line 2, at 3 s); the run ended at "
                        "frame 200, 1.02 s of game time\n"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(dir / "ui.jsonl"));
}

// A run that ends while a cut still pours: the streams stop during shutdown and raise events
// that nobody may trace any more.
TEST(HeadlessRun, EndingWhileSandPoursExitsCleanlyWithItsSummary) {
    const fs::path dir = tempDir("pour");
    {
        std::ofstream cut(dir / "cut.jsonl");
        cut << "{\"at\": 0.7083, \"pointer\": \"down\", \"x\": 416.32, \"y\": 629.65}\n";
        // Down through the cloth, then across and back: the stored winning cut of level 1.
        for (int i = 1; i <= 27; ++i) {
            // The pointer goes down for ten steps to y = 548.15, then left to x = 324.91 at step
            // 21, and back right to 374.73 at step 27. With one step per frame, the last drag
            // comes at 0.7083 + 27/60 = 1.1583 s.
            const double x = i <= 10 ? 416.32 : i <= 21 ? 416.32 - 8.31 * (i - 10) : 324.87 + 8.31 * (i - 21);
            const double y = i <= 10 ? 629.65 - 8.15 * i : 548.17;
            cut << "{\"at\": " << 0.7083 + i / 60.0 << ", \"pointer\": \"drag\", \"x\": " << x
                << ", \"y\": " << y << "}\n";
        }
    }
    // The first run ends at 1.3 s, some 0.14 s after the last drag, so that sand is still pouring.
    // The second goes on to frame 200, about 3.33 s.
    for (const char* end : {"--seconds 1.3", "--frames 200"}) {
        const std::string out = (dir / "out.txt").string();
        const std::string cmd = std::string(SANDBAG_EXE) +
                                " --headless --scene Main --ads nofill --level 1 " + end + " --data-dir " +
                                (dir / "data").string() + " --script " + (dir / "cut.jsonl").string() +
                                " --trace " + (dir / "trace.jsonl").string() + " >" + out + " 2>&1";
        const int status = std::system(cmd.c_str());
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        ASSERT_TRUE(WIFEXITED(status)) << end << ": killed by a signal\n" << text.str();
        EXPECT_EQ(WEXITSTATUS(status), 0) << end << "\n" << text.str();
        // Guards the point of the test: if the cut missed the bag, no sand would pour and a clean
        // exit would prove nothing about stopping the streams.
        EXPECT_NE(text.str().find("FirstTear"), std::string::npos) << "the cut did not tear the bag\n"
                                                                   << text.str();
        EXPECT_NE(text.str().find("log: 0 errors"), std::string::npos) << text.str();
    }
}

} // namespace
