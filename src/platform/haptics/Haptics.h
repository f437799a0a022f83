#pragma once

#include "platform/context/EngineSystem.h"
#include "platform/util/Journal.h"

#include <string>
#include <string_view>

namespace sb {

class EngineContext;

// Stand-in for the phone's haptics library: the two calls the game makes. It counts what it
// was asked and, when the engine has a data folder, appends each call as one JSON line to
// `haptics-journal.jsonl` there (bounded like every journal), so tests and headless runs can see
// the feedback the player would have felt.
class Haptics : public EngineSystem {
public:
    static constexpr const char* kJournalFile = "haptics-journal.jsonl";

    explicit Haptics(EngineContext& engine);
    static Haptics& of(EngineContext& engine);

    struct Counts {
        int rigidImpactRequests = 0; // asked, whether or not haptics were on
        int rigidImpactsPlayed = 0;  // asked while on
        int switchedOn = 0;
        int switchedOff = 0;
    };

    void playRigidImpact();
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    const Counts& counts() const { return counts_; }

private:
    void journal(std::string_view call, std::string_view key, bool value);

    EngineContext* engine_;
    bool enabled_ = true;
    Counts counts_;
    Journal journal_;
    std::string line_;
};

} // namespace sb
