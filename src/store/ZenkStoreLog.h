#pragma once

#include <string_view>

namespace sb {

// The store's log lines, all under one tag.
inline constexpr std::string_view kStoreLogTag = "ZENK STORE: ";
class Log;

void storeInfo(Log& log, std::string_view message);
void storeError(Log& log, std::string_view message);

} // namespace sb
