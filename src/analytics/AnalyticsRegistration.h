#pragma once

namespace sb {
class Registry;

// Component and record types of the analytics client.
void registerAnalyticsTypes(Registry& r);
} // namespace sb
