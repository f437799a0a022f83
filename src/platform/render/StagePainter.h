#pragma once

#include "platform/render/Renderer.h"
#include "platform/render/Skins.h"

namespace sb {

class Engine;
class Camera;

// Paints the stage through the main camera: sky, ground, sandbag (from its joints), bucket with
// its rising sand, knife in its skin, tear slits, and every emitter's particles. Objects are
// recognised by the tags and names the content gives them; anything else that has a solid box
// collider shows as a plain lit box.
class StagePainter {
public:
    void paint(Engine& engine, Renderer& r, const SandPalette& sand);

    static glm::mat4 viewProjection(const Camera& camera, float aspect);
};

} // namespace sb
