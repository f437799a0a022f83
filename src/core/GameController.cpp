#include "core/GameController.h"

#include "ads/TarnwickAdManager.h"
#include "analytics/Analytics.h"
#include "platform/context/EngineContext.h"
#include "platform/time/Time.h"

namespace sb {

void GameController::onCreate() {
    TarnwickAdManager::Instance(engine()).DebugMode = false;
    engine().time().targetFrameRate = 60;
    Analytics::Builder().Build();
}

} // namespace sb
