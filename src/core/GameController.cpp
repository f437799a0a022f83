/*
 * Switches off ad debug mode, sets 60 frames per second and builds analytics on creation.
 */
#include "core/GameController.h"

#include "ads/TarnwickAdManager.h"
#include "analytics/Analytics.h"
#include "platform/time/Time.h"

namespace sb {

void GameController::onCreate() {
    TarnwickAdManager::Instance(engine()).DebugMode = false;
    time().targetFrameRate = 60;
    Analytics::Builder().Build();
}

} // namespace sb
