/*
 * Registers the analytics component as "Analytics", then has the conversion data receiver register
 * itself.
 */
#include "analytics/AnalyticsRegistration.h"

#include "analytics/Analytics.h"
#include "analytics/ConversionDataReceiver.h"
#include "platform/content/Registration.h"

namespace sb {

void registerAnalyticsTypes(Registry& r) {
    r.component<Analytics>("Analytics");
    registerConversionDataReceiver(r);
}

} // namespace sb
