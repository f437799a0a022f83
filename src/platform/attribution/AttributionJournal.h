#pragma once

#include "platform/util/Journal.h"

namespace sb {

// Keys and application identifiers as they may appear in journals and logs.
inline std::string maskSecret(std::string_view secret) {
    return maskIdentifier(secret, "masked-", "none");
}

// The journal of an attribution library.
class AttributionJournal : public Journal {
public:
    void open(const std::filesystem::path& dataDir, std::string_view fileName, Log& log) {
        Journal::open(dataDir, fileName, log, "ATTRIBUTION");
    }
};

} // namespace sb
