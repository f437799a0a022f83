/*
 * Writes store messages to the current engine's log as info or error, each with the store tag in
 * front.
 */
#include "store/ZenkStoreLog.h"

#include "platform/engine/Engine.h"

#include <string>

namespace sb {

void storeInfo(std::string_view message) {
    Engine::current().log().info(std::string(kStoreLogTag) + std::string(message));
}

void storeError(std::string_view message) {
    Engine::current().log().error(std::string(kStoreLogTag) + std::string(message));
}

} // namespace sb
