#include "ScenarioFixture.h"

#include "core/LevelManager.h"
#include "play/BucketController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace sb;
using namespace sb::scenario;

// The winning scripts written by tools/bot (levelN_stageK_win.jsonl, K from 1): each starts the
// game at level N, wins the stages before K with Continue between them, and must win stage K.

namespace {

namespace fs = std::filesystem;

struct Stored {
    fs::path file;
    int level = 0;
    int stage = 0; // 0-based
};

std::vector<Stored> storedScripts() {
    std::vector<Stored> out;
    for (const auto& entry : fs::directory_iterator(fs::path(SANDBAG_TEST_DATA_DIR) / "scripts")) {
        // "level<N>_stage<K>_win.jsonl"
        const std::string file = entry.path().filename().string();
        int level = 0, stage = 0, end = 0;
        if (std::sscanf(file.c_str(), "level%d_stage%d_win.jsonl%n", &level, &stage, &end) == 2 &&
            end == static_cast<int>(file.size()))
            out.push_back({entry.path(), level, stage - 1});
    }
    std::sort(out.begin(), out.end(), [](const Stored& a, const Stored& b) {
        return std::tie(a.level, a.stage) < std::tie(b.level, b.stage);
    });
    return out;
}

// Every bucket of the active stage: the panel shows at the first full one.
std::vector<BucketController*> stageBuckets(Scenario& s) {
    std::vector<BucketController*> out;
    GameObject* stage = s.engine().world().findObjectOfType<LevelManager>(true)->activeStageObject.get();
    for (BucketController* b : s.engine().world().findObjectsOfType<BucketController>(true))
        for (const Transform* t = &b->transform(); t; t = t->parent())
            if (&t->gameObject() == stage) out.push_back(b);
    return out;
}

TEST(BotScripts, EveryStoredScriptWinsItsStage) {
    const auto scripts = storedScripts();
    ASSERT_GE(scripts.size(), 20u); // the stages of levels 1 to 12
    for (const Stored& st : scripts) {
        SCOPED_TRACE(st.file.filename().string());
        Scenario s("nofill", st.level);
        std::string error;
        auto steps = loadScript(st.file, error);
        ASSERT_TRUE(steps) << error;
        s.app().setScript(*steps);
        auto* lm = s.engine().world().findObjectOfType<LevelManager>(true);
        ASSERT_NE(lm, nullptr);
        auto won = [&] {
            if (lm->curStage != st.stage || !s.active("UICanvas/CompletedFinishPanel")) return false;
            const auto buckets = stageBuckets(s);
            return !buckets.empty() && std::all_of(buckets.begin(), buckets.end(),
                                                   [](const BucketController* b) { return b->IsFull(); });
        };
        const double end = steps->back().at + 10.0;
        while (!won() && s.engine().time().time < end)
            s.runFor(1.0 / 60.0);
        EXPECT_TRUE(won()) << "stage " << lm->curStage << " of level " << lm->curLevel;
        EXPECT_EQ(lm->curLevel, st.level);
    }
}

// The scripts are run as `sandbag --level N`: the level is stored before the first scene loads,
// so the level manager starts there and keeps it.
TEST(BotScripts, TheLevelOptionStartsTheGameAtThatLevel) {
    std::string error;
    auto options = parseRunOptions(
        {"--headless", "--scene", "Main", "--ads", "nofill", "--level", "3", "--quiet"}, error);
    ASSERT_TRUE(options) << error;
    GameApp app(*options);
    ASSERT_TRUE(app.boot(error)) << error;
    app.frame(Engine::kHeadlessStep);
    const auto* lm = app.engine().world().findObjectOfType<LevelManager>(true);
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->curLevel, 3);
    EXPECT_EQ(app.engine().settings().getInt("Level", 0), 3);

    for (const char* bad : {"0", "-2", "x"})
        EXPECT_FALSE(parseRunOptions({"--level", bad}, error)) << bad;
    EXPECT_NE(error.find("--level"), std::string::npos);
}

} // namespace
