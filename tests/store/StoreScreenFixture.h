/*
 * Gives store tests a running panel to work on. The constructor fills a content folder with the
 * payment records and the panel template; a test adds its own categories and items and then calls
 * start(), which builds the engine, canvas and panel and runs one frame. After that the path
 * helpers reach objects below the panel's root.
 */
#pragma once

// The shipped store panel, instanced under a canvas over records written by the test.

#include "StoreTestSupport.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "store/ZenkItems.h"
#include "store/ZenkPlayer.h"
#include "store/ZenkRewardPopUp.h"
#include "store/ZenkStore.h"

#include <gtest/gtest.h>

namespace storetest {

class StoreScreenFixture : public ::testing::Test {
protected:
    StoreScreenFixture() {
        content.payments();
        content.shippedTemplate("store/StorePanel");
    }

    // Builds the panel; its construction runs in the first frame.
    void start(std::uint64_t seed = 1) {
        engine.reset(); // the old engine goes first, so the new one is the current one
        engine = makeEngine(content.dir, seed);
        sb::World& w = engine->world();
        w.createObject("Bus").addComponent<sb::EventManager>();
        counter = &w.createObject("Counter").addComponent<BusCounter>();
        sb::GameObject& canvas = w.createObject("UICanvas");
        canvas.addComponent<sb::Canvas>();
        auto prefab = engine->resources().loadTemplate("store/StorePanel");
        // A fatal assertion leaves start() but not the test that called it, so after a failure
        // here root, store and popup are not set for the new engine.
        ASSERT_TRUE(prefab) << "the store template does not load";
        root = &w.instantiate(*prefab, &canvas.transform());
        store = root->getComponent<sb::ZenkStore>();
        popup = root->getComponentInChildren<sb::ZenkRewardPopUp>(true);
        engine->runFrames(1);
        ASSERT_TRUE(store->initialized);
    }

    sb::GameObject& at(const std::string& path) const {
        sb::Transform* t = root->transform().find(path);
        if (!t) throw std::runtime_error("no object at " + path);
        return t->gameObject();
    }
    sb::GameObject& panelObject(const std::string& page, const std::string& panel) const {
        return at(page + "/Viewport/Content/" + panel);
    }
    sb::GameObject& holder(const std::string& page, const std::string& panel, int id) const {
        return at(page + "/Viewport/Content/" + panel + "/" + std::to_string(id));
    }

    TempContent content;
    // Declared after content, so it is destroyed first and the folder outlives the engine built on
    // it.
    std::unique_ptr<sb::Engine> engine;
    BusCounter* counter = nullptr;
    // Borrowed from the engine's world, like counter; a second start() destroys the objects and
    // sets the pointers anew.
    sb::GameObject* root = nullptr;
    sb::ZenkStore* store = nullptr;
    sb::ZenkRewardPopUp* popup = nullptr;
};

} // namespace storetest
