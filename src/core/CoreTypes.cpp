#include "core/CoreTypes.h"

#include "core/EventManager.h"
#include "core/LevelConfig.h"
#include "core/Preloader.h"
#include "platform/content/Registration.h"

namespace sb {

void registerCoreTypes(Registry& r) {
    r.component<EventManager>("EventManager");
    r.component<Preloader>("Preloader");
    r.structType<StageConfig>("StageConfig")
        .field("Stage", &StageConfig::Stage)
        .field("MaxStabCount", &StageConfig::MaxStabCount)
        .field("IsBonus", &StageConfig::IsBonus);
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
