#include "platform/haptics/Haptics.h"

#include <nlohmann/json.hpp>

namespace sb {

Haptics::Haptics(Engine& engine) : engine_(&engine) {
    const auto& dir = engine.options().dataDir;
    if (dir.empty()) return;
    file_.open(dir / kJournalFile, std::ios::app);
    if (!file_)
        engine.log().warning("HAPTICS: cannot open " + (dir / kJournalFile).string() + "; not journalling");
}

Haptics& Haptics::of(Engine& engine) {
    if (auto* h = engine.system<Haptics>()) return *h;
    return engine.addSystem(std::make_unique<Haptics>(engine));
}

void Haptics::journal(const std::string& line) {
    if (!file_.is_open()) return;
    file_ << line << '\n';
    file_.flush();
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
