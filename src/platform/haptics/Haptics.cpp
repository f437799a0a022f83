#include "platform/haptics/Haptics.h"
#include "platform/context/EngineContext.h"
#include "platform/time/Time.h"

#include <nlohmann/json.hpp>

namespace sb {

Haptics::Haptics(EngineContext& engine) : engine_(&engine) {
    journal_.open(engine.options().dataDir, kJournalFile, engine.log(), "HAPTICS");
}

Haptics& Haptics::of(EngineContext& engine) {
    if (auto* h = engine.system<Haptics>()) return *h;
    return engine.addSystem(std::make_unique<Haptics>(engine));
}

void Haptics::journal(std::string line) {
    journal_.write(std::move(line));
}

void Haptics::playRigidImpact() {
    ++counts_.rigidImpactRequests;
    if (enabled_) ++counts_.rigidImpactsPlayed;
    journal(nlohmann::json{
        {"frame", engine_->time().frameCount}, {"call", "playRigidImpact"}, {"played", enabled_}}
                .dump());
}

void Haptics::setEnabled(bool on) {
    enabled_ = on;
    ++(on ? counts_.switchedOn : counts_.switchedOff);
    journal(nlohmann::json{{"frame", engine_->time().frameCount}, {"call", "setEnabled"}, {"on", on}}.dump());
}

} // namespace sb
