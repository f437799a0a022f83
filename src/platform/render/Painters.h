#pragma once

#include "platform/util/Color.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sb {

class EngineContext;
class Renderer;

// Three colours particles take, varied per particle: main, darker, lighter.
struct ParticlePalette {
    std::array<Color, 3> grains;
};

// What the render system asks of the program that shows something: the world under the UI, a
// full-screen overlay that replaces both, and the pictures behind sprite names. The renderer
// itself knows no object of the program.
class ScenePainter {
public:
    virtual ~ScenePainter() = default;
    // Paints the world, before the UI goes over it.
    virtual void paint(EngineContext& engine, Renderer& r) = 0;
    // Paints what goes over the UI (a celebration over a panel); nothing by default.
    virtual void paintOver(EngineContext& /*engine*/, Renderer& /*r*/) {}
    // A tap: short effects in progress end at once; nothing by default.
    virtual void skipEffects() {}
};

class ScreenOverlay {
public:
    virtual ~ScreenOverlay() = default;
    // While active, the overlay is all that is drawn and it takes every press.
    virtual bool active(EngineContext& engine) const = 0;
    virtual void paint(EngineContext& engine, Renderer& r) = 0;
    // A press at (x, y) in view pixels (origin bottom left); true when the overlay took it.
    virtual bool press(EngineContext& engine, float x, float y, float viewW, float viewH) = 0;
};

// How a sprite name is drawn: a shape the shader draws at any size, or an icon image.
enum class SpriteShape { Rect, Rounded, Pill, Circle, SwitchOn, SwitchOff, Icon };

constexpr int kIconSize = 128;

class SpriteSource {
public:
    virtual ~SpriteSource() = default;
    virtual SpriteShape shape(std::string_view name) const = 0;
    // A kIconSize square of RGBA (top row first) for a name whose shape is Icon.
    virtual std::vector<std::uint8_t> paintIcon(std::string_view name) const = 0;
};

} // namespace sb
