#pragma once

#include "look/Theme.h"
#include "platform/render/Renderer.h"

#include <map>
#include <string_view>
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
// The props that steer grains: a belt whose chevrons run the way it carries, a fan blowing
// streaks the way it pushes, a spring pad, and a wedge that parts the stream.
void paintConveyor(Renderer& r, GameObject& conveyor, float time);
void paintFan(Renderer& r, GameObject& fan, float time);
void paintBouncer(Renderer& r, GameObject& bouncer, float time);
void paintSplitter(Renderer& r, GameObject& splitter);
// A funnel: two walls closing in on a short spout under its middle.
void paintFunnel(Renderer& r, GameObject& funnel);
// Bonus stages: a gold coin facing the player, and a bucket's "xN" plate.
void paintCoin(Renderer& r, GameObject& coin, std::vector<MeshVertex>& scratch);
void paintMultiplier(Renderer& r, GameObject& plate);

// What a prop's drawing may use: the renderer, the level's theme, the game's clock and a reused
// triangle buffer.
struct PropPaint {
    Renderer& r;
    const Theme& theme;
    float time = 0.f;
    std::vector<MeshVertex>& scratch;
};
using PaintProp = void (*)(const PropPaint&, GameObject&);
using PropPainters = std::map<std::string_view, PaintProp, std::less<>>;

// The drawing of each prop by its tag (play/Props.h holds the props' rows); the stage painter
// looks every object's tag up here first.
const PropPainters& propPainters();

} // namespace sb::look
