/*
 * Checks when components are created, enabled, started, ticked, disabled and destroyed, mostly by
 * comparing a journal of hook calls with an exact list. Tests usually build objects, clear the
 * journal so that set-up calls drop out, act on the world, and then run whole frames to release
 * deferred work such as starts, destruction and scene loads. The later tests use the same engine
 * fixture for copies, scene changes, lookups and operations called by name.
 */
#include "../TestComponents.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace sbtest;

namespace {

// GoogleTest builds a new fixture for each test, so no test sees another's engine or world. The
// types are registered in the constructor, before any test body loads a template or scene.
class LifecycleTest : public ::testing::Test {
protected:
    LifecycleTest() : engine(fixtureOptions()) { registerTestTypes(engine.registry()); }
    // The tests rely on this shape: the root "Pair" carries recorders A and B, its "Child" carries
    // C, and the inactive "Child/Grand" carries D. The rotation is the identity, since glm::quat
    // takes w first.
    GameObject& spawnPair() {
        auto prefab = engine.resources().loadTemplate("pair");
        EXPECT_TRUE(prefab);
        return engine.world().instantiate(*prefab, glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
    }
    Engine engine;
};

TEST_F(LifecycleTest, InstantiateRunsCreateAndEnableInTreeOrderAndStartsNextFrame) {
    spawnPair();
    // D sits on an inactive object: nothing yet.
    EXPECT_EQ(journal(), (Journal{"A.create", "A.enable", "B.create", "B.enable", "C.create", "C.enable"}));
    journal().clear();
    // All starts come before the first frame hook, so a component's onFrame can count on its
    // neighbours having started.
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"A.start", "B.start", "C.start", "A.frame", "B.frame", "C.frame"}));
}

TEST_F(LifecycleTest, InactiveObjectIsCreatedWhenFirstActivated) {
    GameObject& pair = spawnPair();
    GameObject& grand = pair.transform().find("Child/Grand")->gameObject();
    journal().clear();
    // No frame runs in this test: create and enable are delivered inside setActive itself.
    grand.setActive(true);
    EXPECT_EQ(journal(), (Journal{"D.create", "D.enable"}));
    journal().clear();
    grand.setActive(false);
    grand.setActive(true);
    EXPECT_EQ(journal(), (Journal{"D.disable", "D.enable"})); // created once only
}

TEST_F(LifecycleTest, HooksFollowTransitionsOfActiveAndEnabled) {
    GameObject& pair = spawnPair();
    engine.runFrames(1);
    auto* c = pair.transform().find("Child")->gameObject().getComponent<Recorder>();
    journal().clear();

    c->setEnabled(false);
    c->setEnabled(false); // no transition, no hook
    // C is already disabled, so switching off its parent object gives it no second disable; only A
    // and B change state.
    pair.setActive(false);
    EXPECT_EQ(journal(), (Journal{"C.disable", "A.disable", "B.disable"}));
    journal().clear();

    engine.runFrames(1); // nothing runs on an inactive object
    EXPECT_TRUE(journal().empty());

    pair.setActive(true); // C stays disabled
    EXPECT_EQ(journal(), (Journal{"A.enable", "B.enable"}));
    journal().clear();
    // A and B show no second start here: a component starts once, and enabling it again does not
    // repeat that.
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"A.frame", "B.frame"}));
}

TEST_F(LifecycleTest, DestructionWaitsForTheEndOfTheFrameChildrenFirst) {
    GameObject& pair = spawnPair();
    engine.runFrames(1);
    ObjRef ref(pair);
    journal().clear();

    engine.world().destroy(pair);
    EXPECT_TRUE(pair.isDestroyed());
    EXPECT_EQ(engine.world().find("Pair"), &pair); // still found within the frame
    EXPECT_TRUE(ref);
    EXPECT_TRUE(journal().empty());

    // Each component gets its disable directly before its destroy. D is missing from the list
    // because its object was never active, so it was never created and has nothing to undo.
    engine.runFrames(1);
    // The frame still ran for the marked objects, then children went first.
    EXPECT_EQ(journal(), (Journal{"A.frame", "B.frame", "C.frame", "C.disable", "C.destroy", "A.disable",
                                  "A.destroy", "B.disable", "B.destroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(engine.world().find("Pair"), nullptr);
    EXPECT_EQ(engine.world().objectCount(), 0u);
}

// A hook of the destruction may give the dying object a new child (a knife that leaves the bag
// as the stage goes makes a tear on it): the child goes with it, hooks and all, and the world
// keeps no trace of it, also when the whole world is cleared.
TEST_F(LifecycleTest, AChildAddedWhileItsParentIsDestroyedIsDestroyedWithIt) {
    // onDisable runs while the parent is already being torn down, so the new child arrives in the
    // middle of that walk. Its enable is journalled as "?" because addComponent runs the hook
    // before the label is assigned.
    struct AddsAChild : Component {
        void onDisable() override {
            GameObject& late = gameObject().world()->createObject("late", &gameObject().transform());
            late.addComponent<Recorder>().label = "L";
        }
    };
    for (const bool clear : {false, true}) {
        GameObject& parent = engine.world().createObject("parent");
        parent.addComponent<AddsAChild>();
        engine.runFrames(1);
        journal().clear();
        if (clear) {
            // clear() tears the objects down at once, whereas destroy() needs the end of a frame.
            // Both paths must give the same journal.
            engine.world().clear();
        } else {
            engine.world().destroy(parent);
            engine.runFrames(1);
        }
        EXPECT_EQ(without(journal(), ".create"), (Journal{"?.enable", "L.disable", "L.destroy"})) << clear;
        EXPECT_EQ(engine.world().objectCount(), 0u) << clear;
        engine.runFrames(1);
    }
}

TEST_F(LifecycleTest, ObjectsCreatedDuringAFrameStartInTheNextOne) {
    struct Spawner : Component {
        void onFrame() override {
            // Without this flag the second frame would spawn another object, and its "?.enable"
            // would break the exact comparison below.
            if (done) return;
            done = true;
            auto& r = gameObject().world()->createObject("late").addComponent<Recorder>();
            r.label = "L";
        }
        bool done = false;
    };
    engine.world().createObject("spawner").addComponent<Spawner>();
    engine.runFrames(1);
    EXPECT_EQ(without(journal(), ".create"), (Journal{"?.enable"})); // label set after create
    journal().clear();
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"L.start", "L.frame"}));
}

// Recorders on inactive objects, so their labels are set before any hook runs.
GameObject& inactiveRecorder(Engine& engine, const char* label) {
    GameObject& go = engine.world().createObject(label);
    // Must come before addComponent: on an active object create and enable would run inside that
    // call, with the label not yet set.
    go.setActive(false);
    go.addComponent<Recorder>().label = label;
    return go;
}

TEST_F(LifecycleTest, AStartThatActivatesObjectsStartsLaterOnesNowAndEarlierOnesNextFrame) {
    struct Activator : Component {
        std::vector<GameObject*> targets;
        void onStart() override {
            for (GameObject* t : targets)
                t->setActive(true);
        }
    };
    GameObject& early = inactiveRecorder(engine, "E");
    auto& activator = engine.world().createObject("activator").addComponent<Activator>();
    GameObject& late = inactiveRecorder(engine, "L");
    // The targets can be filled in after addComponent because onStart waits for the next frame.
    // What matters is the creation order above: E before the activator, L after it.
    activator.targets = {&early, &late};
    engine.runFrames(1);
    // Starts go in creation order: L is still ahead of the walk, E was passed.
    EXPECT_EQ(journal(), (Journal{"E.create", "E.enable", "L.create", "L.enable", "L.start", "L.frame"}));
    journal().clear();
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"E.start", "E.frame", "L.frame"}));
}

TEST_F(LifecycleTest, FrameAndStepHooksAreFoundThroughBasesAndPrivateOverrides) {
    struct Ticking : Component {
        void onFrame() override { journal().push_back("base.frame"); }
    };
    struct Derived : Ticking {};
    class Hidden : public Component {
        void onStart() override { journal().push_back("hidden.start"); }
        void onPhysicsStep() override { journal().push_back("hidden.step"); }
    };
    GameObject& go = engine.world().createObject("o");
    go.addComponent<Derived>();
    go.addComponent<Hidden>();
    // The phases run across all components in turn: starts, then physics steps, then frames. So
    // the Derived component, though added first, is journalled last.
    engine.frame(Engine::kHeadlessStep * 1.5f); // one physics step
    EXPECT_EQ(journal(), (Journal{"hidden.start", "hidden.step", "base.frame"}));
}

TEST_F(LifecycleTest, AComponentDestroyedBeforeItsStartNeverStarts) {
    struct ActivateAndDestroy : Component {
        GameObject* target = nullptr;
        void onFrame() override {
            if (!target) return;
            target->setActive(true);                // due to start next frame...
            gameObject().world()->destroy(*target); // ...but gone at the end of this one
            // Cleared because the object is gone after this frame, and a later onFrame would
            // otherwise use a dangling pointer.
            target = nullptr;
        }
    };
    GameObject& x = inactiveRecorder(engine, "X");
    engine.world().createObject("driver").addComponent<ActivateAndDestroy>().target = &x;
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"X.create", "X.enable", "X.disable", "X.destroy"}));
    journal().clear();
    // Two more frames show that the start still due for X was dropped together with it.
    engine.runFrames(2);
    EXPECT_TRUE(journal().empty());
}

TEST_F(LifecycleTest, AnExceptionInAHookIsLoggedAndTheFrameGoesOn) {
    GameObject& pair = spawnPair();
    pair.getComponents<Recorder>()[0]->throwInFrame = true;
    engine.runFrames(1);
    journal().clear();
    // A is called again in this second frame, so a throwing hook neither disables its component
    // nor keeps B and C from their turn.
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"A.frame", "B.frame", "C.frame"}));
    EXPECT_TRUE(engine.log().contains("Exception in Recorder.onFrame on object 'Pair': boom"));
}

TEST_F(LifecycleTest, CopiesPointInsideThemselvesAndKeepOutsideReferences) {
    GameObject& outside = engine.world().createObject("Outside");
    GameObject& pair = spawnPair();
    auto comps = pair.getComponents<Recorder>();
    // Changed after spawning, so the check for 42 proves that the copy takes the live state and
    // not the template's values.
    comps[0]->value = 42;
    comps[1]->other = ObjRef(outside);
    pair.transform().find("Child")->gameObject().setActive(false);

    GameObject& copy = engine.world().instantiateCopy(pair);
    auto copied = copy.getComponents<Recorder>();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0]->value, 42);
    // A reference into the source tree must lead to the object at the same place in the copy. The
    // same goes for component references, even on the inactive Grand, and for entries of a list.
    EXPECT_EQ(copied[0]->other.get(), &copy.transform().find("Child")->gameObject());
    EXPECT_EQ(copied[1]->other.get(), &outside);
    EXPECT_EQ(copied[1]->peer.get(),
              copy.transform().find("Child/Grand")->gameObject().getComponent<Recorder>());
    EXPECT_FALSE(copy.transform().find("Child")->gameObject().activeSelf());
    auto* childRec = copy.transform().find("Child")->gameObject().getComponent<Recorder>();
    ASSERT_EQ(childRec->list.size(), 2u);
    EXPECT_EQ(childRec->list[0].get(), &copy);
}

TEST_F(LifecycleTest, SceneLoadReplacesTheSceneAndHonoursCreationOrder) {
    ASSERT_TRUE(engine.world().loadSceneNow("First"));
    EXPECT_EQ(without(journal(), ".enable"), (Journal{"early.create", "late.create"}));
    GameObject* early = engine.world().find("Early");
    ASSERT_TRUE(early);
    // Early is created before Late yet refers to it, so scene references must also resolve to
    // objects created later.
    EXPECT_EQ(early->getComponent<Recorder>()->other.get(), engine.world().find("Late"));

    GameObject& keeper = engine.world().createObject("Keeper");
    engine.world().dontDestroyOnLoad(keeper);
    journal().clear();
    // Unlike loadSceneNow, this only requests the change. Keeper outlives it because it was marked
    // beforehand.
    engine.world().loadScene("Second");
    EXPECT_NE(engine.world().find("Early"), nullptr); // not before the end of the frame
    engine.runFrames(1);
    EXPECT_EQ(engine.world().find("Early"), nullptr);
    EXPECT_NE(engine.world().find("Fresh"), nullptr);
    EXPECT_NE(engine.world().find("Keeper"), nullptr);
    EXPECT_EQ(engine.world().activeSceneName(), "Second");
}

TEST_F(LifecycleTest, LookupsFollowHierarchyOrderAndSkipInactive) {
    GameObject& pair = spawnPair();
    EXPECT_EQ(engine.world().findWithTag("pair"), &pair);
    EXPECT_EQ(engine.world().find("Grand"), nullptr);
    EXPECT_NE(engine.world().findIncludingInactive("Grand"), nullptr);
    EXPECT_EQ(engine.world().find("Pair/Child"), &pair.transform().find("Child")->gameObject());
    // Counts A, B and C; passing true adds D on the inactive Grand, which makes four.
    EXPECT_EQ(pair.getComponentsInChildren<Recorder>().size(), 3u);
    EXPECT_EQ(pair.getComponentsInChildren<Recorder>(true).size(), 4u);
    EXPECT_EQ(engine.world().findObjectOfType<Recorder>()->label, "A");
}

TEST_F(LifecycleTest, RegisteredOperationsAreCalledByName) {
    GameObject& pair = spawnPair();
    auto* a = pair.getComponent<Recorder>();
    std::string error;
    EXPECT_TRUE(engine.registry().callOperation(*a, "Poke", OpArg(5), &error));
    EXPECT_EQ(a->value, 5);
    // A wrong argument type or an unknown name is reported by returning false, and the type
    // mismatch also names the expected type in the error text.
    EXPECT_FALSE(engine.registry().callOperation(*a, "Poke", OpArg(std::string("x")), &error));
    EXPECT_NE(error.find("takes int"), std::string::npos);
    EXPECT_FALSE(engine.registry().callOperation(*a, "Missing", OpArg(), &error));
}

} // namespace
