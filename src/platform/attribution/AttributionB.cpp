/*
 * Simulates an attribution library that answers by message: each result is queued with a due frame
 * and later sent to a named scene object. initSDK() queues the conversion answers and
 * validateReceipt() queues a verdict, both through answer(), and afterFrameHooks() sends what has
 * come due. Conversion data and validations draw on one seeded stream, so the order of those calls
 * affects the outcomes. Answers already queued keep their text, target and frame when the profile
 * or the callbacks change.
 */
#include "platform/attribution/AttributionB.h"
#include "platform/context/EngineContext.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/time/Time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace sb {

AttributionB& AttributionB::of(EngineContext& engine) {
    if (auto* s = engine.system<AttributionB>()) return *s;
    return engine.addSystem(std::make_unique<AttributionB>(engine));
}

AttributionB::AttributionB(EngineContext& engine)
    : engine_(&engine), random_(attributionSeed(engine.options().seed, 2)) {
    journal_.open(engine.options().dataDir, kJournalFile, engine.log());
    note("session", {{"profile", profile_.name}});
    // The desktop game has no flag for it; the variable lets a run force a path.
    if (const char* env = std::getenv("SANDBAG_ATTRIBUTION_PROFILE")) useProfile(env);
}

bool AttributionB::useProfile(std::string_view text) {
    auto parsed = parseAttributionProfile(text, engine_->log());
    if (parsed) setProfile(std::move(*parsed));
    return parsed.has_value();
}

void AttributionB::setProfile(AttributionProfile profile) {
    profile_ = std::move(profile);
    random_.seed(profile_.seed ? *profile_.seed : attributionSeed(engine_->options().seed, 2));
    // Starts the new profile's validation sequence at its first entry; a count left from the old
    // profile would skip some.
    validationsUsed_ = 0;
    note("setProfile", {{"profile", profile_.name}});
}

void AttributionB::note(std::string_view call,
                        std::initializer_list<std::pair<const char*, std::string>> fields) {
    // The ordered type keeps insertion order, so a line reads frame, t, call and then the fields
    // as they were passed.
    nlohmann::ordered_json j;
    j["frame"] = engine_->time().frameCount;
    j["t"] = engine_->time().unscaledTime;
    j["call"] = call;
    for (const auto& [k, v] : fields)
        j[k] = v;
    journal_.write(j.dump());
}

void AttributionB::setDevKey(std::string_view devKey) {
    devKey_ = std::string(devKey);
    note("setDevKey", {{"devKey", maskSecret(devKey)}});
}

void AttributionB::setIsDebug(bool debug) {
    debug_ = debug;
    note("setIsDebug", {{"value", debug ? "true" : "false"}});
}

void AttributionB::initSDK(std::string_view devKey, std::string_view callbackObjectName) {
    note("initSDK", {{"devKey", maskSecret(devKey)}, {"callbackObject", std::string(callbackObjectName)}});
    // A repeated call is journaled but changes nothing, so it cannot redirect answers to another
    // object.
    if (initialized_) return;
    // The argument alone is tested, so a key given earlier through setDevKey() does not count. A
    // later call with a key still works.
    if (devKey.empty()) {
        engine_->log().warning("ATTRIBUTION: library B initialised without a developer key; it stays off");
        return;
    }
    devKey_ = std::string(devKey);
    callbackObject_ = std::string(callbackObjectName);
    initialized_ = true;
    // Like the service it stands for, the conversion data comes a little later, and may come
    // again (the service repeats it when the application comes back).
    const int first = std::max(1, profile_.deliveryFrames);
    // The error takes the place of the conversion data; the two are not sent together.
    if (profile_.conversionError) {
        answer(first, callbackObject_, kConversionDataError,
               "simulated: the attribution service is unreachable");
    } else {
        // Built once and repeated, so the copies are identical and the random stream advances for
        // one text only. With a delay of 3 and two repeats, initialising at frame 10 queues them
        // for frames 13 and 14.
        const std::string data = conversionData();
        for (int i = 0; i < profile_.conversionRepeats; ++i)
            answer(first + i, callbackObject_, kConversionData, data);
    }
    // Lands one frame after the last repeat: 10 + 3 + 2 = 15 in the example above. The lower bound
    // of 1 keeps it behind the first slot when the repeat count is 0, and the error answer uses
    // that same slot.
    if (profile_.appOpenAttribution)
        answer(first + std::max(1, profile_.conversionRepeats), callbackObject_, kAppOpenAttribution,
               R"({"link":"sandbag://open"})");
}

void AttributionB::sendEvent(std::string_view eventName, const Values& values) {
    // Made an object explicitly, because a default JSON value would print as null when there are
    // no values. A key given twice shows its last value here, while events_ keeps both.
    nlohmann::ordered_json v = nlohmann::ordered_json::object();
    for (const auto& [k, val] : values)
        v[k] = val;
    note("sendEvent", {{"event", std::string(eventName)},
                       {"values", v.dump()},
                       {"state", !initialized_       ? "not-initialised"
                                 : trackingDisabled_ ? "tracking-disabled"
                                                     : "sent"}});
    // Kept even before initialisation. The entry carries only the tracking flag, so the
    // "not-initialised" state is visible in the journal alone.
    events_.push_back({std::string(eventName), values, trackingDisabled_});
}

void AttributionB::setValidationCallbacks(std::string_view objectName, std::string_view successMethod,
                                          std::string_view failureMethod) {
    // Replaces an earlier registration as a whole. Verdicts already queued hold copies of the old
    // names and still go there.
    validationTarget_ =
        ValidationTarget{std::string(objectName), std::string(successMethod), std::string(failureMethod)};
    note("setValidationCallbacks", {{"object", std::string(objectName)},
                                    {"success", std::string(successMethod)},
                                    {"failure", std::string(failureMethod)}});
}

void AttributionB::validateReceipt(std::string_view publicKey, std::string_view purchaseData,
                                   std::string_view signature, std::string_view price,
                                   std::string_view currency, const Values& extra) {
    // The purchase data and signature are journaled by size only, and the key is masked, so the
    // receipt itself stays out of the journal.
    note("validateReceipt", {{"publicKey", maskSecret(publicKey)},
                             {"purchaseDataBytes", std::to_string(purchaseData.size())},
                             {"signatureBytes", std::to_string(signature.size())},
                             {"price", std::string(price)},
                             {"currency", std::string(currency)},
                             {"extraValues", std::to_string(extra.size())}});
    // Without a target there is nobody to answer, so the request ends here and uses up no
    // validation outcome.
    if (!validationTarget_) {
        note("validationDropped", {{"reason", "no validation callbacks registered"}});
        return;
    }
    // An empty reason means the receipt is valid. validates() comes last in the chain because it
    // consumes a sequence entry or a random draw, which a request refused earlier must not do.
    std::string reason;
    if (!initialized_)
        reason = "library not initialised";
    else if (publicKey.empty() || purchaseData.empty() || signature.empty())
        reason = "incomplete receipt";
    else if (!validates())
        reason = "simulated: signature rejected";
    nlohmann::ordered_json result;
    result["status"] = reason.empty() ? "valid" : "invalid";
    if (!reason.empty()) result["reason"] = reason;
    result["price"] = std::string(price);
    result["currency"] = std::string(currency);
    const ValidationTarget& t = *validationTarget_;
    // At least one frame later: with the default of 2, a request made at frame 20 is answered at
    // 22.
    answer(std::max(1, profile_.validationFrames), t.object,
           reason.empty() ? t.successMethod : t.failureMethod, result.dump());
}

void AttributionB::setDeviceTrackingDisabled(bool disabled) {
    trackingDisabled_ = disabled;
    note("setDeviceTrackingDisabled", {{"value", disabled ? "true" : "false"}});
}

std::string AttributionB::conversionData() {
    if (!profile_.data.empty()) return profile_.data;
    // One draw settles organic or not, and a campaign takes two more for its names, so the result
    // also decides where the stream stands for later validations.
    const bool campaign = random_.value() < profile_.nonOrganicChance || profile_.nonOrganicChance >= 1.f;
    nlohmann::ordered_json j;
    j["status"] = campaign ? "Non-organic" : "Organic";
    if (campaign) {
        j["media_source"] = "sim-network-" + std::to_string(random_.range(1, 6));
        j["campaign"] = "sim-campaign-" + std::to_string(random_.range(1, 40));
    }
    j["first_launch"] = true;
    return j.dump();
}

bool AttributionB::validates() {
    // Forced outcomes go first and leave the random stream untouched. With a sequence of false,
    // true, the first call fails, the second passes and the third falls through to the chance.
    if (validationsUsed_ < profile_.validationSequence.size())
        return profile_.validationSequence[validationsUsed_++];
    // Always draw, so a chance of 0 or 1 consumes the stream like any other value would.
    return random_.value() < profile_.validationChance || profile_.validationChance >= 1.f;
}

void AttributionB::answer(int frames, std::string object, std::string method, std::string argument) {
    pending_.push_back(
        {engine_->time().frameCount + frames, std::move(object), std::move(method), std::move(argument)});
}

void AttributionB::afterFrameHooks() {
    if (pending_.empty()) return;
    const std::int64_t frame = engine_->time().frameCount;
    // Due answers are moved out before any is sent, since a receiver may call back into the
    // library and add to pending_, which would upset a loop still walking it. Anything added that
    // way is due at least one frame later.
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Compares with <= so that an answer is still sent if its exact frame was passed over.
        // Erasing in place keeps queue order among answers due together.
        if (it->frame <= frame) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (const Pending& p : due) {
        // The world guards each call; a receiver that is gone simply does not hear it.
        const int heard = engine_->world().sendMessage(p.object, p.method, p.argument);
        note("answer", {{"object", p.object},
                        {"method", p.method},
                        {"argument", p.argument},
                        {"heard", std::to_string(heard)}});
    }
}

} // namespace sb
