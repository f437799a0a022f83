/*
 * Passes the id of an equipped item on to the engine's ItemController; without a controller it
 * logs an error and changes nothing.
 */
#include "hud/KnifeUnlock.h"
#include "store/ZenkStoreBase.h"
#include "store/ZenkStoreLog.h"

namespace sb {

void ZenkStoreItemEvents::EquipItem(int id) {
    ItemController* controller = ItemController::instance(engine());
    if (!controller) {
        storeError(log(), "No ItemController to show knife skin " + std::to_string(id) + ".");
        return;
    }
    controller->equips(id);
}

} // namespace sb
