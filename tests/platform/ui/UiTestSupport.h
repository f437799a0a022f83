/*
 * Gives UI tests an engine with an empty canvas, helpers that place elements on it, and simulated
 * pointer input. Pointer events are queued in the engine's input and handled when frames run. A
 * component placed on an element turns each notification it receives into a journal entry such as
 * "Name.down", so a test can compare the whole sequence at once.
 */
#pragma once

// A canvas built in code, and a component that records the pointer notifications it gets.

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uitest {

using Journal = std::vector<std::string>;

// Looked up through the current engine on every call, so an engine must exist before anything is
// noted or read.
inline Journal& journal() {
    return sb::Engine::current().classState<Journal>();
}

class PointerLog : public sb::Component {
public:
    void note(const char* what) { journal().push_back(gameObject().name() + "." + what); }
    void onPointerDown(const sb::PointerEventData&) override { note("down"); }
    void onPointerUp(const sb::PointerEventData&) override { note("up"); }
    void onDrag(const sb::PointerEventData&) override { note("drag"); }
    void onEndDrag(const sb::PointerEventData&) override { note("endDrag"); }
    void onPressed() override { note("pressed"); }
    void onReleased() override { note("released"); }
};

class UiTest : public ::testing::Test {
protected:
    UiTest() : engine(sb::Engine::Options{}) {
        sb::registerUiTypes(engine.registry());
        canvasObject = &engine.world().createObject("UICanvas");
        canvas = &canvasObject->addComponent<sb::Canvas>();
    }

    // A null `parent` means the canvas. The rectangle's fields are set directly, so `size` is
    // relative to the anchors: with both anchors on one point it is the element's own size.
    sb::GameObject& element(const std::string& name, sb::GameObject* parent, glm::vec2 anchorMin,
                            glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 pos, glm::vec2 size,
                            bool image = true) {
        sb::GameObject& go =
            engine.world().createObject(name, &(parent ? parent : canvasObject)->transform());
        auto& rt = go.addComponent<sb::RectTransform>();
        rt.anchorMin = anchorMin;
        rt.anchorMax = anchorMax;
        rt.pivot = pivot;
        rt.anchoredPosition = pos;
        rt.sizeDelta = size;
        if (image) go.addComponent<sb::Image>();
        return go;
    }
    // A centred box of the given size at a position from the canvas centre.
    sb::GameObject& box(const std::string& name, glm::vec2 pos, glm::vec2 size,
                        sb::GameObject* parent = nullptr) {
        return element(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    }
    sb::GameObject& fullScreen(const std::string& name) {
        // The anchors span the whole canvas, so a size of zero means no difference from it.
        return element(name, nullptr, {0.f, 0.f}, {1.f, 1.f}, {0.5f, 0.5f}, {0.f, 0.f}, {0.f, 0.f});
    }

    // Only queues the event; the caller has to run a frame before checking its effect.
    void pointer(sb::PointerPhase phase, glm::vec2 p, int id = 0) { engine.input().push({phase, id, p}); }
    // Press and release are both queued before the one frame that handles them.
    void tap(glm::vec2 p) {
        pointer(sb::PointerPhase::Down, p);
        pointer(sb::PointerPhase::Up, p);
        engine.runFrames(1);
    }

    sb::Engine engine;
    sb::GameObject* canvasObject = nullptr;
    sb::Canvas* canvas = nullptr;
};

} // namespace uitest
