#pragma once

#include "platform/ui/Rect.h"
#include "platform/util/Color.h"

#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class EngineContext;
class GameObject;

// One object of a user-interface tree as the player sees it, for tests and the runner's UI dump.
// Rectangles are pixels of the game view (Screen::of: 540 x 960 headless, the letterboxed view
// on the desktop), origin bottom left.
struct UiNode {
    enum class Kind { None, Image, Text };
    const GameObject* object = nullptr;
    std::string path;    // names from the root object down, "/" between
    std::string canvas;  // path of the root canvas it is drawn with
    int sorting = 0;     // that canvas's sortingOrder (higher draws above)
    bool active = false; // active in hierarchy, under an active canvas
    Rect rect;
    Kind kind = Kind::None;    // its first Image or Text
    Color color;               // as drawn: an image's colour carries its button's tint
    std::string sprite;        // images
    float fill = 1.f;          // images with a fill method
    std::string text;          // texts
    float fontSize = 0.f;      // texts, pixels
    bool raycast = false;      // an active graphic here catches the pointer
    bool interactable = false; // an active, enabled, interactable Button or Dropdown
    int order = -1;            // index of its first graphic in the draw list; -1 when not drawn
    std::string hit;           // active nodes: path of the object a press at the centre lands on
};

// Every object under every canvas (inactive ones too), in draw order: canvases by sortingOrder,
// each depth first, children over their parent, later siblings over earlier ones.
std::vector<UiNode> collectUiTree(EngineContext& engine);
// One JSON line (no newline) with the fields of the node, as the runner's dump_ui writes it.
std::string uiNodeJson(const UiNode& node);
// The full path of an object ("Root/Child/Leaf").
std::string objectPath(const GameObject& go);

// WCAG relative luminance of an sRGB colour (alpha ignored), and the contrast ratio of two
// colours: (L1 + 0.05) / (L2 + 0.05) with L1 the lighter, 1 to 21.
double relativeLuminance(Color c);
double contrastRatio(Color a, Color b);

// The contrast of a text node against what the UI draws behind the centre of its rectangle:
// the topmost opaque filled image there (a plain, rounded or pill shape at full fill), with
// the translucent filled images above it and the text's own alpha blended in. `backdrop` is
// used when no opaque image lies behind (for instance the sky colour); nullopt without one,
// or for a node that is not a drawn text.
struct TextContrast {
    double ratio = 1.0;
    Color text, behind;
    std::string backdropPath; // empty when `backdrop` was used
};
std::optional<TextContrast> textContrast(const std::vector<UiNode>& tree, const UiNode& text,
                                         std::optional<Color> backdrop = std::nullopt);

// What a scripted press of `nameOrPath` aims at. A name, or a path of names ending at the
// object ("StoreTab/ParticleTab" or a full path), matches every active object whose path ends
// so. Among several, the ones a player can tap (an interactable button or dropdown under a
// canvas whose centre is not covered by another handler) win; when that still leaves more than
// one, `error` names their paths. An object outside the UI is pressed where the main camera
// sees it. False with `error` set when nothing can be pressed.
bool findPressTarget(EngineContext& engine, std::string_view nameOrPath, glm::vec2& screen,
                     std::string& error);

} // namespace sb
