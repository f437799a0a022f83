#include "ads/TarnwickAdManager.h"
#include "analytics/Analytics.h"
#include "app/GameApp.h"
#include "app/RunOptions.h"
#include "app/Script.h"
#include "app/TraceWriter.h"
#include "core/LevelConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using namespace sb;
namespace fs = std::filesystem;

namespace {

fs::path tempDir(const std::string& name) {
    fs::path p =
        fs::temp_directory_path() / ("sandbag-" + name + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(p);
    return p;
}

TEST(RunOptions, BadFlagsGiveOneLineReasons) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--frames"}, "option --frames needs a value"},
        {{"--frames", "ten"}, "--frames needs a non-negative integer, got 'ten'"},
        {{"--seconds", "-1"}, "--seconds needs a non-negative number"},
        {{"--frames", "1", "--seconds", "1"}, "give either --frames or --seconds"},
        {{"--print-settings"}, "need --data-dir"},
        {{"--wat"}, "unknown option '--wat'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseRunOptions(c.args, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    auto o =
        parseRunOptions({"--headless", "--seconds", "2.5", "--seed", "9", "--data-dir", "/tmp/x"}, error);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(*o->seconds, 2.5);
    EXPECT_EQ(o->seed, 9u);
}

TEST(Script, StepsAreParsedSortedAndBadLinesNamed) {
    std::string error;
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

    const std::pair<const char*, const char*> bad[] = {
        {"{\"pointer\": \"down\", \"x\": 1, \"y\": 1}", "s.jsonl:1: needs \"at\""},
        {"{\"at\": 1, \"pointer\": \"tap\", \"x\": 1, \"y\": 1}", "\"pointer\" must be"},
        {"{\"at\": 1, \"pointer\": \"up\", \"x\": 1}", "needs numbers \"x\" and \"y\""},
        {"{\"at\": 1, \"jump\": true}", "unknown step"},
        {"{\"at\": 1, \"pause\": 1}", "\"pause\" must be true or false"},
        {"not json", "not a JSON object"},
        {"{\"at\": -2, \"quit\": true}", "non-negative"},
    };
    for (const auto& [text, expected] : bad) {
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
    p.ParamFloat = 0.1f;
    p.ParamStageConfig = &stage;
    EXPECT_EQ(
        traceLine(31, 31.0 / 60.0, "StageLoaded", p),
        R"({"frame":31,"time":0.517,"name":"StageLoaded","ParamFloat":0.1,"ParamStageConfig":"Config/Level1#0"})");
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
    app.setScript(
        *parseScript("{\"at\": 0.2, \"pause\": true}\n{\"at\": 0.3, \"pause\": false}\n", "s", error));
    for (int i = 0; i < 30; ++i)
        app.frame(Engine::kHeadlessStep);
    EXPECT_EQ(app.engine().world().activeSceneName(), "Boot");
    app.frame(Engine::kHeadlessStep);
    EXPECT_EQ(app.engine().world().activeSceneName(), "Main");
    EXPECT_EQ(app.engine().world().sceneLoadCount(), 2);
    EXPECT_NE(app.engine().world().find("EventManager"), nullptr);
    EXPECT_EQ(app.engine().world().find("Preloader"), nullptr);
    EXPECT_NE(app.summaryText().find("scenes loaded: Boot Main"), std::string::npos);
    // Start-up brought the services up before play.
    EXPECT_EQ(app.engine().time().targetFrameRate, 60);
    EXPECT_FALSE(TarnwickAdManager::Instance().DebugMode);
    EXPECT_NE(Analytics::instance(), nullptr);
    // "Main" is requested once and never again.
    for (int i = 0; i < 120; ++i)
        app.frame(Engine::kHeadlessStep);
    EXPECT_EQ(app.engine().world().sceneLoadCount(), 2);
}

int runExe(const std::string& args) {
    const int status = std::system((std::string(SANDBAG_EXE) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HeadlessRun, ExitCodesForGoodAndBadInput) {
    const fs::path dir = tempDir("exe");
    {
        std::ofstream(dir / "bad.jsonl") << "{\"at\": 1, \"pointer\": \"down\"}\n";
        std::ofstream(dir / "ok.jsonl") << "{\"at\": 0.1, \"quit\": true}\n";
    }
    const std::string data = "--data-dir " + (dir / "data").string();
    EXPECT_EQ(runExe("--headless --frames 5 " + data), 0);
    EXPECT_EQ(runExe("--headless " + data + " --script " + (dir / "ok.jsonl").string()), 0);
    EXPECT_EQ(runExe("--headless " + data + " --script " + (dir / "bad.jsonl").string()), 2);
    EXPECT_EQ(runExe("--headless " + data + " --script " + (dir / "none.jsonl").string()), 2);
    EXPECT_EQ(runExe("--headless --frames x"), 2);
    EXPECT_EQ(runExe("--headless " + data + " --content-dir " + dir.string()), 1);
    EXPECT_EQ(runExe(data + " --print-settings"), 0);
}

} // namespace
