#pragma once

// The shipped "Main" scene with the HUD's types, and a recorder of bus events.

#include "app/GameTypes.h"
#include "core/CoreTypes.h"
#include "core/EventManager.h"
#include "hud/HudTypes.h"
#include "hud/UIManager.h"
#include "platform/content/Registration.h"
#include "platform/engine/Engine.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/UiTypes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace hudtest {

class EventRecorder : public sb::Component {
public:
    std::vector<std::string> seen;
    void listen(std::string_view name) {
        names_.emplace_back(name);
        sb::EventManager::AddListener(names_.back(), this, &EventRecorder::On);
    }
    void On(sb::EventParam) { seen.push_back("event"); }
    int count() const { return static_cast<int>(seen.size()); }

private:
    std::vector<std::string> names_;
};

// Stands in for the level manager and the game controller of "Main", so that each HUD test
// raises exactly the events it is about (no level loads, no ads, no analytics).
class StillLevelManager : public sb::Component {
public:
    sb::ObjRef LevelDropdown, StageDropdown, TutorialPanel;
};
class StillGameController : public sb::Component {};

class HudTest : public ::testing::Test {
protected:
    HudTest() : engine(options()) {
        sb::registerAllTypes(engine.registry());
        engine.registry()
            .component<StillLevelManager>("LevelManager")
            .field("LevelDropdown", &StillLevelManager::LevelDropdown)
            .field("StageDropdown", &StillLevelManager::StageDropdown)
            .field("TutorialPanel", &StillLevelManager::TutorialPanel);
        engine.registry().component<StillGameController>("GameController");
    }
    static sb::Engine::Options options() {
        sb::Engine::Options o;
        o.contentDir = SANDBAG_CONTENT_DIR;
        return o;
    }
    // Loads "Main" (stored settings may be prepared before) and optionally runs its first frame.
    void loadMain(bool firstFrame = true) {
        ASSERT_TRUE(engine.world().loadSceneNow("Main"));
        ui = sb::UIManager::instance(engine);
        ASSERT_NE(ui, nullptr);
        if (firstFrame) engine.runFrames(1);
    }
    // By "Root/Child/..." path, inactive objects included.
    sb::GameObject& object(std::string_view path) {
        const auto slash = path.find('/');
        sb::GameObject* go = nullptr;
        for (sb::GameObject* r : engine.world().roots()) {
            if (r->name() != path.substr(0, slash)) continue;
            sb::Transform* t = slash == std::string_view::npos ? &r->transform()
                                                               : r->transform().find(path.substr(slash + 1));
            if (t) go = &t->gameObject();
            break;
        }
        if (!go) throw std::runtime_error("no object at " + std::string(path));
        return *go;
    }
    std::string text(std::string_view path) { return object(path).getComponent<sb::Text>()->text; }
    bool active(std::string_view path) { return object(path).activeSelf(); }
    void raise(std::string_view name, sb::EventParam p = {}) { sb::EventManager::TriggerEvent(name, p); }
    static sb::EventParam withInt(int v) {
        sb::EventParam p;
        p.ParamInt = v;
        return p;
    }
    static sb::EventParam withFloat(float v) {
        sb::EventParam p;
        p.ParamFloat = v;
        return p;
    }
    static sb::EventParam withBool(bool v) {
        sb::EventParam p;
        p.ParamBool = v;
        return p;
    }
    // A press and release at the centre of the named element, through the pointer routing.
    void press(std::string_view name) {
        glm::vec2 p{0.f};
        ASSERT_TRUE(sb::findPressPoint(engine, name, p)) << name;
        engine.input().push({sb::PointerPhase::Down, 0, p});
        engine.input().push({sb::PointerPhase::Up, 0, p});
        engine.runFrames(1);
    }
    EventRecorder& recorder(std::string_view event) {
        auto& r = engine.world().createObject("Recorder").addComponent<EventRecorder>();
        r.listen(event);
        return r;
    }

    sb::Engine engine;
    sb::UIManager* ui = nullptr;
};

} // namespace hudtest
