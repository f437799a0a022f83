/*
 * Binds string names to the framework's components, with their fields and operations, and to the
 * level data types, all on the caller's Registry and with no state of its own. The data types go
 * from the inside out: the bonus enum, the hint, the stage, then the level that holds the stages.
 * Only the level has a step that runs after loading.
 */
#include "core/CoreTypes.h"

#include "core/EventManager.h"
#include "core/GameController.h"
#include "core/LevelConfig.h"
#include "core/LevelManager.h"
#include "core/Preloader.h"
#include "core/StageFraming.h"
#include "platform/content/Registration.h"
#include "platform/ui/Dropdown.h"

namespace sb {

void registerCoreTypes(Registry& r) {
    r.component<EventManager>("EventManager");
    r.component<Preloader>("Preloader");
    r.component<StageFraming>("StageFraming")
        .field("margin", &StageFraming::margin)
        .field("minKeep", &StageFraming::minKeep)
        .field("pinGround", &StageFraming::pinGround);
    r.component<GameController>("GameController");
    // The strings stand apart from the C++ names: renaming a member here leaves the registered
    // name as it was, and changing a string breaks whatever refers to it.
    r.component<LevelManager>("LevelManager")
        .executionOrder(LevelManager::kExecutionOrder)
        .field("LevelDropdown", &LevelManager::LevelDropdown)
        .field("StageDropdown", &LevelManager::StageDropdown)
        .field("TutorialPanel", &LevelManager::TutorialPanel)
        .operation("LoadNextStage", &LevelManager::LoadNextStage)
        .operation("LoadNextLevel", &LevelManager::LoadNextLevel)
        .operation("Restart", &LevelManager::Restart)
        .operation("Refresh", &LevelManager::Refresh)
        .operation("LevelSec", &LevelManager::LevelSec)
        .operation("Test", &LevelManager::Test)
        .operation("ContinueButton", &LevelManager::ContinueButton)
        .operation("SkipLevelButton", &LevelManager::SkipLevelButton)
        .operation("OnSkipLevelRewarded", &LevelManager::OnSkipLevelRewarded)
        .operation("NoThanksButton", &LevelManager::NoThanksButton)
        .operation("CollectCoinsButton", &LevelManager::CollectCoinsButton)
        .operation("OnCollectCoinsRewarded", &LevelManager::OnCollectCoinsRewarded);
    // Registered under a name other than its C++ type; a new enumerator needs its own pair here to
    // have a name.
    r.enumType<StageBonus>(
        "BonusKind",
        {{"Candy", StageBonus::Candy}, {"Coins", StageBonus::Coins}, {"Multiplier", StageBonus::Multiplier}});
    r.structType<StageHint>("StageHint")
        .field("Element", &StageHint::Element)
        .field("Text", &StageHint::Text)
        .field("Target", &StageHint::Target);
    r.structType<StageConfig>("StageConfig")
        .field("Stage", &StageConfig::Stage)
        .field("MaxStabCount", &StageConfig::MaxStabCount)
        .field("IsBonus", &StageConfig::IsBonus)
        .field("BonusKind", &StageConfig::BonusKind)
        .field("Hint", &StageConfig::Hint);
    // The hook fills two stage members that are not registered as fields: the path the level came
    // from and the stage's zero-based position. Three stages get 0, 1 and 2 with the same path; an
    // empty list is left alone.
    r.record<LevelConfig>("LevelConfig")
        .field("Stages", &LevelConfig::Stages)
        .afterLoad([](LevelConfig& level, const std::string& path) {
            for (std::size_t i = 0; i < level.Stages.size(); ++i) {
                level.Stages[i].resourcePath = path;
                level.Stages[i].index = static_cast<int>(i);
            }
        });
}

} // namespace sb
