#pragma once

#include "look/Theme.h"
#include "platform/render/Renderer.h"

#include <vector>

namespace sb {
class GameObject;
}

namespace sb::look {

// The stage's mechanics, each drawn as what it is over its collider. `scratch` is a reused
// triangle buffer; `time` animates what moves by itself.
void paintGround(Renderer& r, GameObject& ground, const Theme& theme);
void paintPipe(Renderer& r, GameObject& pipe);
void paintPortal(Renderer& r, GameObject& entrance, float time);
void paintPortalExit(Renderer& r, GameObject& exit, float time);
void paintSandPile(Renderer& r, GameObject& pile, const Theme& theme, std::vector<MeshVertex>& scratch);
void paintGear(Renderer& r, GameObject& gear);
void paintFixedKnife(Renderer& r, GameObject& knife, bool pointsRight);
void paintCandy(Renderer& r, GameObject& candy, std::vector<MeshVertex>& scratch);

} // namespace sb::look
