/*
 * Simulates an attribution library whose one result is made up from a seeded random source.
 * initialize() sets a due frame, and afterFrameHooks() waits for it, builds the JSON text and
 * hands it to the registered handler. The retrieve flag and the delay are read inside
 * initialize(), while the handler and the profile's data and chance are read at delivery, so those
 * can still change in between.
 */
#include "platform/attribution/AttributionA.h"
#include "platform/context/EngineContext.h"
#include "platform/log/Log.h"
#include "platform/time/Time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace sb {

AttributionA& AttributionA::of(EngineContext& engine) {
    if (auto* s = engine.system<AttributionA>()) return *s;
    return engine.addSystem(std::make_unique<AttributionA>(engine));
}

AttributionA::AttributionA(EngineContext& engine)
    : engine_(&engine), random_(attributionSeed(engine.options().seed, 1)) {
    // Opened ahead of the first note(), which writes to it. The session line names the default
    // profile even when the variable then replaces it; a setProfile line follows in that case.
    journal_.open(engine.options().dataDir, kJournalFile, engine.log());
    note("session", "profile", profile_.name);
    // The desktop game has no flag for it; the variable lets a run force a path.
    if (const char* env = std::getenv("SANDBAG_ATTRIBUTION_PROFILE")) useProfile(env);
}

bool AttributionA::useProfile(std::string_view text) {
    auto parsed = parseAttributionProfile(text, engine_->log());
    if (parsed) setProfile(std::move(*parsed));
    return parsed.has_value();
}

void AttributionA::setProfile(AttributionProfile profile) {
    profile_ = std::move(profile);
    // Restarts the stream, so a profile with a given seed yields the same draws however many were
    // made before. Salt 1 belongs to this library; library B passes 2.
    random_.seed(profile_.seed ? *profile_.seed : attributionSeed(engine_->options().seed, 1));
    note("setProfile", "profile", profile_.name);
}

void AttributionA::note(std::string_view call, std::string_view key, std::string_view value) {
    nlohmann::ordered_json j;
    j["frame"] = engine_->time().frameCount;
    j["t"] = engine_->time().unscaledTime;
    j["call"] = call;
    if (!key.empty()) j[std::string(key)] = value;
    journal_.write(j.dump());
}

void AttributionA::setAppId(std::string_view appId) {
    appId_ = std::string(appId);
    note("setAppId", "appId", maskSecret(appId));
}

void AttributionA::setRetrieveAttribution(bool retrieve) {
    retrieve_ = retrieve;
    note("setRetrieveAttribution", "value", retrieve ? "true" : "false");
}

void AttributionA::setAttributionHandler(AttributionHandler handler) {
    handler_ = std::move(handler);
    note("setAttributionHandler", "value", handler_ ? "set" : "cleared");
}

void AttributionA::initialize() {
    note("initialize");
    if (initialized_) return;
    // initialized_ stays false here, so a later call can still succeed once setAppId() has
    // supplied an identifier.
    if (appId_.empty()) {
        engine_->log().warning(
            "ATTRIBUTION: library A initialised without an application identifier; it stays off");
        return;
    }
    initialized_ = true;
    // At least one frame ahead: from frame 10 a setting of 3 is due at 13, and 0 or less at 11.
    if (retrieve_) deliveryFrame_ = engine_->time().frameCount + std::max(1, profile_.deliveryFrames);
}

void AttributionA::setConsentGranted(bool granted) {
    consent_ = granted;
    note("setConsentGranted", "value", granted ? "true" : "false");
}

std::string AttributionA::madeUpData() {
    if (!profile_.data.empty()) return profile_.data;
    // The draw stands first, so it uses up a value even when the chance is 1, and the second test
    // makes that chance certain.
    const bool campaign = random_.value() < profile_.nonOrganicChance || profile_.nonOrganicChance >= 1.f;
    nlohmann::ordered_json j;
    if (!campaign) {
        j["attribution"] = "organic";
    } else {
        char tracker[16];
        std::snprintf(tracker, sizeof tracker, "tr-%08x",
                      static_cast<unsigned>(random_.next() & 0xffffffffu));
        j["attribution"] = "campaign";
        j["network"] = "sim-network-" + std::to_string(random_.range(1, 6));
        j["campaign"] = "sim-campaign-" + std::to_string(random_.range(1, 40));
        j["tracker"] = tracker;
    }
    return j.dump();
}

void AttributionA::afterFrameHooks() {
    if (!deliveryFrame_ || engine_->time().frameCount < *deliveryFrame_) return;
    // Cleared before the handler runs, so the result is delivered once even if the handler throws.
    deliveryFrame_.reset();
    const std::string data = madeUpData();
    note("attributionDelivered", "data", data);
    if (!handler_) return;
    // A throwing handler must not take the frame loop down with it.
    try {
        handler_(data);
    } catch (const std::exception& ex) {
        engine_->log().exception(std::string("ATTRIBUTION: the attribution handler failed: ") + ex.what());
    }
}

} // namespace sb
