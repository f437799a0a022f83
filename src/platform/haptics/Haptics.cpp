#include "platform/haptics/Haptics.h"
#include "platform/context/EngineContext.h"
#include "platform/time/Time.h"

#include <charconv>

namespace sb {

Haptics::Haptics(EngineContext& engine) : engine_(&engine) {
    line_.reserve(96);
    journal_.open(engine.options().dataDir, kJournalFile, engine.log(), "HAPTICS");
}

Haptics& Haptics::of(EngineContext& engine) {
    if (auto* h = engine.system<Haptics>()) return *h;
    return engine.addSystem(std::make_unique<Haptics>(engine));
}

// One line, {"call":CALL,"frame":N,KEY:true|false} (keys in order, as a JSON library writes
// them), built in a buffer kept between calls: a touch of the bag allocates nothing.
void Haptics::journal(std::string_view call, std::string_view key, bool value) {
    line_.assign(R"({"call":")");
    line_.append(call);
    line_.append(R"(","frame":)");
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, engine_->time().frameCount).ptr;
    line_.append(digits, end);
    line_.append(",\"");
    line_.append(key);
    line_.append(value ? "\":true}" : "\":false}");
    journal_.write(line_);
}

void Haptics::playRigidImpact() {
    ++counts_.rigidImpactRequests;
    if (enabled_) ++counts_.rigidImpactsPlayed;
    journal("playRigidImpact", "played", enabled_);
}

void Haptics::setEnabled(bool on) {
    enabled_ = on;
    ++(on ? counts_.switchedOn : counts_.switchedOff);
    journal("setEnabled", "on", on);
}

} // namespace sb
