#pragma once

#include <glm/vec2.hpp>

#include <cstdint>

namespace sb {

struct StageConfig;

// The value record every event carries; each event fills the fields it needs.
struct EventParam {
    std::int32_t ParamInt = 0;
    float ParamFloat = 0.f;
    const StageConfig* ParamStageConfig = nullptr;
    glm::vec2 ParamVector2{0.f, 0.f};
    bool ParamBool = false;
};

} // namespace sb
