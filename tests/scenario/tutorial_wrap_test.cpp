// A player who has done a tutorial never sees it again, also when the level records wrap and the
// tutorial's record is played a second time (level 31 with 30 records, level 201 with 200).

#include "ScenarioFixture.h"

#include "core/LevelConfig.h"
#include "core/LevelManager.h"
#include "core/LevelRecords.h"
#include "hud/ControlGating.h"
#include "platform/content/Resources.h"
#include "platform/scene/GameObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace sb;
using namespace sb::scenario;

namespace {

namespace fs = std::filesystem;

// The stage in play's tutorial overlays.
std::vector<GameObject*> overlays(Scenario& s) {
    std::vector<GameObject*> out;
    GameObject* stage = find<LevelManager>(s)->activeStageObject.get();
    if (!stage) return out;
    for (auto* t : stage->getComponentsInChildren<TutorialScript>(true))
        out.push_back(&t->gameObject());
    for (auto* t : stage->getComponentsInChildren<Tutorial3Script>(true))
        out.push_back(&t->gameObject());
    return out;
}

void play(Scenario& s, int level) {
    find<LevelManager>(s)->LoadLevel(level, nullptr, false, true);
    s.runFor(0.5);
}

void touch(Scenario& s) {
    s.engine().input().push({PointerPhase::Down, 0, {270.f, 300.f}});
    s.runFor(0.1);
    s.engine().input().push({PointerPhase::Up, 0, {270.f, 300.f}});
    s.runFor(0.1);
}

// The content's records continued to `records` by copies of the first ones.
void extendRecords(const fs::path& content, int records) {
    const fs::path config = content / "resources" / "Config";
    const int shipped = countLevelRecords(content);
    for (int n = shipped + 1; n <= records; ++n) {
        std::ifstream in(config / ("Level" + std::to_string((n - 1) % shipped + 1) + ".json"));
        std::ostringstream text;
        text << in.rdbuf();
        std::ofstream(config / ("Level" + std::to_string(n) + ".json")) << text.str();
    }
}

TEST(Tutorials, ADoneTutorialStaysHiddenWhenItsRecordIsPlayedAgain) {
    for (const int extendTo : {0, 200}) {
        Scenario s("nofill", 1);
        s.runFor(0.5);
        const fs::path content = s.root / "content";
        const int shipped = countLevelRecords(content);
        if (extendTo > shipped) extendRecords(content, extendTo);
        const int records = countLevelRecords(content);
        const std::string label = std::to_string(records) + " records";

        // The records whose first stage holds a tutorial.
        std::vector<int> tutorialRecords;
        for (int record = 1; record <= records; ++record) {
            const auto config = s.engine().resources().load<LevelConfig>(levelRecordPath(record));
            if (!config || config->Stages.empty() || !config->Stages[0].Stage) continue;
            const GameObject& root = config->Stages[0].Stage.get()->root();
            if (!root.getComponentsInChildren<TutorialScript>(true).empty() ||
                !root.getComponentsInChildren<Tutorial3Script>(true).empty())
                tutorialRecords.push_back(record);
        }
        // Those of the shipped records, each played on a fresh key: shown, then hidden by the
        // first touch.
        for (const int level : tutorialRecords) {
            if (level > shipped) break;
            play(s, level);
            for (GameObject* o : overlays(s))
                EXPECT_TRUE(o->activeSelf()) << label << ", level " << level << ": " << o->name();
            touch(s);
            for (GameObject* o : overlays(s))
                EXPECT_FALSE(o->activeSelf()) << label << ", level " << level << " after the first touch";
        }
        EXPECT_GE(s.storedInt("Tutorial1"), 1) << label;
        EXPECT_GE(s.storedInt("Tutorial3"), 1) << label;

        // Every later level that plays one of those records (the copies past the shipped ones,
        // and each record one and two rounds on): the overlays are there, and stay hidden.
        std::vector<std::pair<int, int>> later; // level, record
        for (const int record : tutorialRecords) {
            if (record > shipped) later.emplace_back(record, record);
            later.emplace_back(record + records, record);
            later.emplace_back(record + 2 * records, record);
        }
        ASSERT_GE(later.size(), 4u) << label << ": the shipped content has two tutorials";
        for (const auto& [level, record] : later) {
            play(s, level);
            ASSERT_EQ(find<LevelManager>(s)->curRecord, record) << label << ", level " << level;
            const auto shown = overlays(s);
            EXPECT_FALSE(shown.empty()) << label << ", level " << level;
            for (GameObject* o : shown)
                EXPECT_FALSE(o->activeInHierarchy()) << label << ", level " << level << ": " << o->name();
        }
    }
}

} // namespace
