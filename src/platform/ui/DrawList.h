#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Text.h"

#include <span>
#include <string>
#include <vector>

namespace sb {

class EngineContext;
class GameObject;

// One thing to draw on the screen, as the renderer needs it: in screen pixels, with the tint of
// its button already applied, text sizes scaled with the canvas.
struct UiDrawItem {
    enum class Kind { Image, Text };
    Kind kind = Kind::Image;
    const GameObject* object = nullptr;
    Rect screen;
    Color color;
    // Images.
    std::string sprite;
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1.f;
    // Texts.
    std::string text;
    float fontSize = 0.f; // pixels
    std::string font;
    TextAlign alignment = TextAlign::Center;
};

// Every visible graphic of every active canvas, back to front (the hit order reversed).
std::vector<UiDrawItem> collectUiDrawList(EngineContext& engine);

class Canvas;

// The same list kept from frame to frame: its items and their strings are reused, so once it
// has grown to what the screen shows, collecting it again allocates nothing.
class UiDrawList {
public:
    void collect(EngineContext& engine);
    std::span<const UiDrawItem> items() const { return {items_.data(), size_}; }

private:
    std::vector<UiDrawItem> items_;
    std::size_t size_ = 0;
    std::vector<const Canvas*> canvases_;
};

} // namespace sb
