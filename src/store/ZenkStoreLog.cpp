/*
 * Joins the tag and the message into one string, then hands it to the log at info or error level.
 */
#include "store/ZenkStoreLog.h"

#include "platform/log/Log.h"

#include <string>

namespace sb {

void storeInfo(Log& log, std::string_view message) {
    log.info(std::string(kStoreLogTag) + std::string(message));
}

void storeError(Log& log, std::string_view message) {
    log.error(std::string(kStoreLogTag) + std::string(message));
}

} // namespace sb
