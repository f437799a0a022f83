#pragma once

#include "platform/util/Journal.h"

namespace sb {

// Ad unit identifiers as they may appear in journals and logs.
inline std::string maskAdUnit(std::string_view adUnitId) {
    return maskIdentifier(adUnitId, "unit-", "unit-none");
}

// What the ad-mediation library was asked to do and what it answered, in `ads-journal.jsonl`.
// Callers never hand it keys or raw ad unit identifiers.
class AdJournal : public Journal {
public:
    static constexpr const char* kFileName = "ads-journal.jsonl";
    void open(const std::filesystem::path& dataDir, Log& log) {
        Journal::open(dataDir, kFileName, log, "ADS");
    }
};

} // namespace sb
