/*
 * Formats a bus event as compact JSON; the ordered object keeps the keys in the order they are
 * assigned here.
 */
#include "app/TraceWriter.h"

#include "core/LevelConfig.h"
#include "platform/util/Chars.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <string>

namespace sb {

namespace {
// The float's own shortest text, read back as a double, so 0.1f is written 0.1.
double shortest(float v) {
    // Widening 0.1f directly would print 0.10000000149011612.
    char buf[32];
    auto r = sb::toChars(buf, buf + sizeof buf, v);
    return std::stod(std::string(buf, r.ptr));
}
} // namespace

std::string traceLine(std::int64_t frame, double time, std::string_view name, const EventParam& p) {
    nlohmann::ordered_json j;
    j["frame"] = frame;
    // Rounded to milliseconds: 1.23456 becomes 1.235.
    j["time"] = std::round(time * 1000.0) / 1000.0;
    j["name"] = std::string(name);
    if (p.ParamInt != 0) j["ParamInt"] = p.ParamInt;
    // JSON has no infinity or NaN, so such a value is left out like a zero.
    if (p.ParamFloat != 0.f && std::isfinite(p.ParamFloat)) j["ParamFloat"] = shortest(p.ParamFloat);
    if (p.ParamStageConfig) {
        j["ParamStageConfig"] =
            p.ParamStageConfig->resourcePath + "#" + std::to_string(p.ParamStageConfig->index);
    }
    // One non-zero component is enough to write both.
    if (p.ParamVector2.x != 0.f || p.ParamVector2.y != 0.f) {
        j["ParamVector2"] = {shortest(p.ParamVector2.x), shortest(p.ParamVector2.y)};
    }
    if (p.ParamBool) j["ParamBool"] = true;
    return j.dump();
}

} // namespace sb
