/*
 * Points out a stage's element with a line of text on a plate and a pulsing ring, once per
 * element. StageLoaded decides from the stage's config and the stored list of seen elements,
 * builds the canvas on first need and starts showing; onFrame then keeps the picture on its
 * target. FirstTouch records the element and FirstTear hides the hint, so a hint that was never
 * touched comes back at the next load. The showing_ flag ties these steps together and pairs the
 * reports to UIManager.
 */
#include "hud/ElementHint.h"

#include "core/EventManager.h"
#include "core/LevelConfig.h"
#include "core/StoredKeys.h"
#include "hud/UIManager.h"
#include "platform/camera/Camera.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/storage/StoredSettings.h"
#include "platform/time/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace sb {

namespace {
constexpr float kPlateHeight = 44.f;
constexpr float kRing = 64.f;
constexpr int kFontSize = 20;
constexpr std::size_t kMaxStored = 4000; // the stored list never grows past this

// Bottom-left anchors with a centred pivot make anchoredPosition the element's centre measured
// from the canvas corner, which is the coordinate place() works out.
GameObject& uiElement(World& world, const std::string& name, Transform& parent, glm::vec2 size) {
    GameObject& go = world.createObject(name, &parent);
    auto& rt = go.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0.f, 0.f};
    rt.pivot = {0.5f, 0.5f};
    rt.sizeDelta = size;
    return go;
}
} // namespace

// Matches whole entries only. In "fan,gear" a search for "gear" compares "fan" (0 to 3), then
// "gear" (4 to 8) and succeeds, while "ear" finds nothing.
bool ElementHint::seen(const std::string& stored, const std::string& element) {
    std::size_t from = 0;
    while (from <= stored.size()) {
        const std::size_t comma = std::min(stored.find(',', from), stored.size());
        if (stored.compare(from, comma - from, element) == 0 && comma - from == element.size()) return true;
        from = comma + 1;
    }
    return false;
}

// Returns the list unchanged when there is nothing to add, which the caller detects by comparing.
// A name with a comma is refused because it would read back as two entries.
std::string ElementHint::withSeen(const std::string& stored, const std::string& element) {
    if (element.empty() || element.find(',') != std::string::npos || seen(stored, element)) return stored;
    // The 1 is the separator: 3990 stored characters take a name of 9, but not of 10.
    if (stored.size() + element.size() + 1 > kMaxStored) return stored;
    return stored.empty() ? element : stored + "," + element;
}

void ElementHint::onCreate() {
    EventManager::AddListener(EventName::StageLoaded, this, &ElementHint::StageLoaded);
    EventManager::AddListener(EventName::FirstTouch, this, &ElementHint::FirstTouch);
    EventManager::AddListener(EventName::FirstTear, this, &ElementHint::FirstTear);
}

void ElementHint::onDestroy() {
    // Withdraws the report to UIManager if the object goes while its hint is up.
    hide();
    EventManager::RemoveListener(EventName::StageLoaded, this, &ElementHint::StageLoaded);
    EventManager::RemoveListener(EventName::FirstTouch, this, &ElementHint::FirstTouch);
    EventManager::RemoveListener(EventName::FirstTear, this, &ElementHint::FirstTear);
}

void ElementHint::StageLoaded(EventParam p) {
    // Comes before the early returns, so the previous stage's hint goes even when the new stage
    // has none.
    hide();
    const StageConfig* config = p.ParamStageConfig;
    if (!config || config->Hint.Element.empty() || config->Hint.Text.empty()) return;
    const std::string stored = settings().getString(StoredKey::HintsSeen, "");
    if (seen(stored, config->Hint.Element)) return;
    build();
    element_ = config->Hint.Element;
    target_ = config->Hint.Target;
    // Kept by name because place() searches the world's root objects for it each frame.
    stageName_ = config->Stage ? config->Stage.get()->root().name() : std::string();
    if (Text* t = label_.get() ? label_->getComponent<Text>() : nullptr) t->text = config->Hint.Text;
    if (GameObject* c = canvas_.get()) c->setActive(true);
    showing_ = true;
    // One hint at a time: the HUD's own touch hint waits, as it does for a tutorial.
    UIManager::NoteTutorialShown(engine(), true);
    since_ = time().unscaledTime;
    // Placed at once, so that the hint does not first appear where the last one stood. It needs
    // since_ set for the pulse.
    place();
}

void ElementHint::FirstTouch(EventParam) {
    if (!showing_) return;
    StoredSettings& s = settings();
    const std::string stored = s.getString(StoredKey::HintsSeen, "");
    const std::string next = withSeen(stored, element_);
    if (next != stored) s.setString(StoredKey::HintsSeen, next);
}

void ElementHint::FirstTear(EventParam) {
    hide();
}

void ElementHint::onFrame() {
    // Repeated each frame because the target may move and the ring's pulse depends on the time.
    if (showing_) place();
}

void ElementHint::build() {
    // The canvas is kept between hints, hidden, and built again only if it no longer exists.
    if (canvas_.get()) return;
    World& world = *gameObject().world();
    GameObject& root = world.createObject("ElementHintCanvas");
    root.addComponent<Canvas>().sortingOrder = kSortingOrder;
    canvas_ = ObjRef(root);
    GameObject& ring = uiElement(world, "Ring", root.transform(), {kRing, kRing});
    auto& ringImage = ring.addComponent<Image>();
    ringImage.sprite = "dot";
    ringImage.color = Color{1.f, 0.84f, 0.31f, 0.45f};
    ringImage.raycastTarget = false;
    ring_ = ObjRef(ring);
    GameObject& plate = uiElement(world, "Plate", root.transform(), {200.f, kPlateHeight});
    auto& plateImage = plate.addComponent<Image>();
    plateImage.sprite = "pill";
    plateImage.color = Color{0.149f, 0.196f, 0.22f, 0.94f};
    plateImage.raycastTarget = false; // the touch area under it keeps every press
    plate_ = ObjRef(plate);
    GameObject& label = world.createObject("Label", &plate.transform());
    auto& rt = label.addComponent<RectTransform>();
    rt.anchorMin = {0.f, 0.f};
    rt.anchorMax = {1.f, 1.f};
    // With the anchors stretched, this keeps the label 20 units narrower than the plate at
    // whatever width place() sets.
    rt.sizeDelta = {-20.f, 0.f};
    auto& text = label.addComponent<Text>();
    text.fontSize = kFontSize;
    text.font = "DejaVuSans-Bold";
    text.color = Color::white();
    text.raycastTarget = false;
    label_ = ObjRef(label);
}

void ElementHint::hide() {
    // Tested before the flag is cleared, so repeated calls report the end of a hint just once.
    if (showing_) UIManager::NoteTutorialShown(engine(), false);
    showing_ = false;
    if (GameObject* c = canvas_.get()) c->setActive(false);
}

// The plate sits over the target (or over the middle of the screen's upper half without one),
// inside the screen; the ring pulses on the target.
void ElementHint::place() {
    GameObject* canvasObject = canvas_.get();
    GameObject* plate = plate_.get();
    GameObject* ring = ring_.get();
    const Canvas* canvas = canvasObject ? canvasObject->getComponent<Canvas>() : nullptr;
    if (!canvas || !plate || !ring) return;
    const glm::vec2 size = canvas->size();
    // Divides screen pixels into canvas units below; the lower bound prevents a division by zero.
    const float scale = std::max(canvas->scaleFactor(), 1e-3f);

    // The newest stage object of that name holds the target (the stage before may still exist
    // this frame).
    const Transform* target = nullptr;
    float targetTop = 0.f;
    World& world = *gameObject().world();
    if (!target_.empty()) {
        // Counts down from the last root and passes over a root of the right name that lacks the
        // target.
        for (std::size_t i = world.rootCount(); i-- > 0 && !target;) {
            GameObject& r = world.root(i);
            if (r.name() == stageName_ && r.activeInHierarchy()) target = r.transform().find(target_);
        }
    }
    glm::vec2 at{size.x * 0.5f, size.y * 0.62f};
    const Camera* cam = Camera::main(engine());
    if (target && cam) {
        const glm::vec3 p = cam->worldToScreenPoint(target->position());
        at = glm::vec2(p.x, p.y) / scale;
        if (const BoxCollider* box = target->gameObject().getComponent<BoxCollider>()) {
            const OrientedBox b = box->worldBox();
            const glm::vec3 top = cam->worldToScreenPoint(b.center + glm::vec3(0, std::abs(b.axis[1].y), 0));
            // Height of the box's top above the target's position, in canvas units; it stays 0 for
            // a target without a box.
            targetTop = top.y / scale - at.y;
        }
    }
    ring->setActive(target != nullptr);
    if (auto* rt = ring->getComponent<RectTransform>()) {
        const float t = static_cast<float>(time().unscaledTime - since_);
        // Swings between 0.82 and 1.18, so the ring measures about 52 to 76 units, one beat taking
        // roughly 1.26 seconds.
        const float pulse = 1.f + 0.18f * std::sin(t * 5.f);
        rt->anchoredPosition = at;
        rt->sizeDelta = glm::vec2(kRing * pulse);
    }
    auto* prt = plate->getComponent<RectTransform>();
    const Text* text = label_.get() ? label_->getComponent<Text>() : nullptr;
    if (!prt || !text) return;
    // Wide enough for the line at about 0.6 of the font size per letter, within the screen.
    const float width =
        std::min(size.x - 16.f, 28.f + 0.62f * kFontSize * static_cast<float>(text->text.size()));
    // A line of 20 letters gives 28 + 0.62 * 20 * 20 = 276 units. The length counts bytes, so
    // letters of several bytes widen the plate further.
    prt->sizeDelta = {width, kPlateHeight};
    // From the target to the plate's centre: with targetTop at 20 the ring's 32 wins, giving 32 +
    // 14 + 22 = 68. The gap of 14 also clears the ring at its largest, a radius of about 38.
    const float above = target ? std::max(targetTop, kRing * 0.5f) + 14.f + kPlateHeight * 0.5f : 0.f;
    // Leaves 8 units at each side. The width limit of size.x - 16 keeps the lower bound from
    // passing the upper one, which std::clamp requires; at that limit both equal half the screen
    // width.
    prt->anchoredPosition = {std::clamp(at.x, width * 0.5f + 8.f, size.x - width * 0.5f - 8.f),
                             std::clamp(at.y + above, kPlateHeight, size.y - 150.f)};
}

} // namespace sb
