#include "ads/AdCounters.h"

#include "analytics/Analytics.h"
#include "platform/context/EngineContext.h"
#include "platform/storage/StoredSettings.h"

#include <algorithm>
#include <climits>

namespace sb {

std::optional<std::string> stepCounter(StoredSettings& prefs, std::string_view key, std::string_view prefix,
                                       const std::vector<int>* counts) {
    const int stored = prefs.getInt(key, 0);
    // A counter at the top of its range stays there rather than wrapping to a negative count.
    const int count = stored == INT_MAX ? stored : stored + 1;
    prefs.setInt(key, count);
    if (!counts || std::find(counts->begin(), counts->end(), count) == counts->end()) return std::nullopt;
    return std::string(prefix) + std::to_string(count);
}

void stepAdCounter(EngineContext& engine, std::string_view key, std::string_view prefix,
                   const std::vector<int>* counts) {
    if (auto milestone = stepCounter(engine.settings(), key, prefix, counts))
        Analytics::LogAppsflyerEvent(*milestone);
}

} // namespace sb
