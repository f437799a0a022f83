/*
 * Passes one Registry through the engine's registration function and then through those of the
 * game's modules, so a module with its own types needs a call here.
 */
#include "app/GameTypes.h"

#include "ads/AdsTypes.h"
#include "analytics/AnalyticsRegistration.h"
#include "core/CoreTypes.h"
#include "hud/HudTypes.h"
#include "platform/engine/EngineTypes.h"
#include "play/PlayTypes.h"
#include "play/movers/MoverTypes.h"
#include "store/StoreTypes.h"

namespace sb {

void registerAllTypes(Registry& r) {
    registerEngineTypes(r);
    registerCoreTypes(r);
    registerAnalyticsTypes(r);
    registerHudTypes(r);
    registerPlayTypes(r);
    registerMoverTypes(r);
    registerStoreTypes(r);
    registerAdsTypes(r);
}

} // namespace sb
