/*
 * Gives the play tests their base fixture: an engine of its own for each test, with the component
 * types registered, one EventManager in the world and an observer that copies each raised event
 * into two lists. Tests run frames or raise events, then look at the lists; clearing `names`
 * starts a new tally for count().
 */
#pragma once

#include "core/CoreTypes.h"
#include "core/EventManager.h"
#include "platform/anim/AnimTypes.h"
#include "platform/audio/AudioTypes.h"
#include "platform/content/Registration.h"
#include "platform/engine/Engine.h"
#include "platform/particles/ParticleTypes.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsTypes.h"
#include "play/PlayTypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sb::test {

// A fresh engine with the bus and the play types, recording every raise.
class PlayTest : public ::testing::Test {
protected:
    explicit PlayTest(const std::string& contentDir = SANDBAG_CONTENT_DIR) {
        Engine::Options o;
        o.contentDir = contentDir;
        engine = std::make_unique<Engine>(o);
        registerPhysicsTypes(engine->registry());
        registerParticleTypes(engine->registry());
        registerAnimTypes(engine->registry());
        registerAudioTypes(engine->registry());
        registerCoreTypes(engine->registry());
        registerPlayTypes(engine->registry());
        world().createObject("EventManager").addComponent<EventManager>();
        EventManager::SetRaiseObserver([this](std::string_view n, const EventParam& p) {
            names.emplace_back(n);
            params.push_back(p);
        });
    }
    // Members are destroyed in reverse order, so `names` and `params` go before `engine`. An
    // observer still set would write into dead vectors if the engine's end raised an event.
    ~PlayTest() override {
        if (engine) EventManager::SetRaiseObserver({});
    }

    World& world() { return engine->world(); }
    int count(std::string_view name) const {
        int n = 0;
        for (const auto& s : names)
            n += s == name ? 1 : 0;
        return n;
    }
    // A bag box of the given size at a world position.
    GameObject& bagObject(glm::vec3 position, glm::vec3 size, Transform* parent = nullptr) {
        GameObject& go = world().createObject("Sandbag", parent);
        go.setTag("kumtorbasi");
        go.transform().setPosition(position);
        auto& box = go.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = size;
        return go;
    }

    std::unique_ptr<Engine> engine;
    std::vector<std::string> names;
    // Entry i belongs to names[i] only as long as both lists are cleared together; several tests
    // clear `names` alone.
    std::vector<EventParam> params;
};

} // namespace sb::test
