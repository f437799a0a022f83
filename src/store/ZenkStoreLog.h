#pragma once

#include <string_view>

namespace sb {

// The store's log lines, all under one tag.
inline constexpr std::string_view kStoreLogTag = "ZENK STORE: ";
void storeInfo(std::string_view message);
void storeError(std::string_view message);

} // namespace sb
