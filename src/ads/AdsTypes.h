#pragma once

namespace sb {
class Registry;

// Registers the ads folder's record and component types.
void registerAdsTypes(Registry& r);
} // namespace sb
