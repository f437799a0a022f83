#pragma once

#include "platform/render/Painters.h"

#include <glm/mat4x4.hpp>

#include <vector>

namespace sb {

// Paints the stage through the main camera: sky, ground, sandbag (from its joints), bucket with
// its rising sand, knife in its skin, tear slits, the props in their art, and every emitter's
// particles in the equipped sand skin. Objects are recognised by their tags (core/TagName.h and
// the props' table); anything else that has a solid box collider shows as a plain lit box.
class StagePainter : public ScenePainter {
public:
    void paint(Engine& engine, Renderer& r) override;

private:
    std::vector<glm::mat4> glass_; // the buckets' fronts, drawn last; kept to spare allocations
};

} // namespace sb
