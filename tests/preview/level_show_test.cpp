#include "LevelShow.h"
#include "app/GameApp.h"
#include "platform/scene/GameObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

int activeStageDots(sb::Engine& e) {
    sb::GameObject* row = e.world().find("UICanvas/TopBand/LevelRow/LevelStageParent");
    if (!row) return -1;
    int n = 0;
    for (sb::Transform* child : row->transform().children())
        n += child->gameObject().activeInHierarchy() ? 1 : 0;
    return n;
}

// The previewer walks the levels one after another: each shows its own stage dots, as many as
// the game shows, not the sum of every level shown before.
TEST(PreviewLevels, EachLevelShowsOnlyItsOwnStageDots) {
    sb::RunOptions o;
    o.headless = true;
    o.contentDir = SANDBAG_CONTENT_DIR;
    o.dataDir = fs::temp_directory_path() / ("sb-dots-" + std::to_string(std::random_device{}()));
    o.firstScene = "Main";
    sb::GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.boot(error)) << error;
    sb::Engine& e = app.engine();
    auto* levels = e.world().findObjectOfType<sb::LevelManager>();
    ASSERT_NE(levels, nullptr);
    for (int level = 1; level <= 5; ++level) {
        sb::preview::showLevel(*levels, level);
        for (int f = 0; f < 3; ++f)
            app.frame(sb::Engine::kHeadlessStep);
        ASSERT_TRUE(levels->ActiveLevelConfig);
        EXPECT_EQ(activeStageDots(e), static_cast<int>(levels->ActiveLevelConfig->Stages.size())) << level;
    }
    fs::remove_all(o.dataDir);
}

} // namespace
