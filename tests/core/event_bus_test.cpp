/*
 * Exercises the event bus through its static calls: listeners are added, removed and raised by
 * event name, and the order in which they are called is compared with an exact list. Each Listener
 * appends its label to a list that belongs to the current engine, so a test reads one sequence for
 * all its listeners. BusTest puts a bus into a new engine before each test, while the BusMissing
 * tests build their own engine to see what happens without an active bus.
 */
#include "core/EventManager.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <set>

using namespace sb;

namespace {

using Calls = std::vector<std::string>;
// The list is state of the current engine, not a plain static, so the listeners of one test share
// it and a test with a new engine starts from an empty one. An engine must exist before this is
// called.
Calls& calls() {
    return Engine::current().classState<Calls>();
}

struct Listener : Component {
    std::string label;
    EventParam last;
    std::function<void()> during;
    // Records the call before running the hook, so whatever the hook raises lands in the list
    // after this listener's own label. The nested dispatch test depends on that order.
    void Handle(EventParam p) {
        last = p;
        calls().push_back(label);
        if (during) during();
    }
    void Other(EventParam) { calls().push_back(label + ".other"); }
};

class BusTest : public ::testing::Test {
protected:
    BusTest() : engine(Engine::Options{}) {
        busObject = &engine.world().createObject("EventManager");
        busObject->addComponent<EventManager>();
    }
    Listener& make(const std::string& label) {
        auto& l = engine.world().createObject(label).addComponent<Listener>();
        l.label = label;
        return l;
    }
    Engine engine;
    GameObject* busObject = nullptr;
};

TEST(EventNames, FortyTwoDistinctNamesAndTheMisspeltOne) {
    std::set<std::string_view> names(EventName::all.begin(), EventName::all.end());
    EXPECT_EQ(names.size(), 42u);
    EXPECT_EQ(EventName::LevelCompleted, "LevelComplected");
}

TEST_F(BusTest, FirstAccessFindsTheBusAndLaterAccessesReuseIt) {
    EventManager* bus = EventManager::Instance();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus, busObject->getComponent<EventManager>());
    EXPECT_EQ(EventManager::Instance(), bus);
    EXPECT_FALSE(engine.log().contains("EventManager"));
}

TEST_F(BusTest, DefaultParameterAndCopies) {
    auto& a = make("a");
    EventManager::AddListener(EventName::StageLoaded, &a, &Listener::Handle);
    // The 9 is planted so that the 0 below shows the handler received a default parameter, not
    // that it was never called.
    a.last.ParamInt = 9;
    EventManager::TriggerEvent(EventName::StageLoaded);
    EXPECT_EQ(a.last.ParamInt, 0);
    EXPECT_EQ(a.last.ParamFloat, 0.f);
    EXPECT_EQ(a.last.ParamStageConfig, nullptr);
    EXPECT_EQ(a.last.ParamVector2, glm::vec2(0.f));
    EXPECT_FALSE(a.last.ParamBool);
    EventParam p;
    p.ParamFloat = 2.5f;
    p.ParamBool = true;
    EventManager::TriggerEvent(EventName::StageLoaded, p);
    EXPECT_EQ(a.last.ParamFloat, 2.5f);
    EXPECT_TRUE(a.last.ParamBool);
}

TEST_F(BusTest, DuplicateRegistrationsAndRemovalOfTheLastEqualOne) {
    auto& a = make("a");
    auto& b = make("b");
    EventManager::AddListener(EventName::FirstTear, &a, &Listener::Handle);
    EventManager::AddListener(EventName::FirstTear, &b, &Listener::Handle);
    EventManager::AddListener(EventName::FirstTear, &a, &Listener::Handle);
    EventManager::AddListener(EventName::FirstTear, &a, &Listener::Other); // same owner, other handler
    EventManager::TriggerEvent(EventName::FirstTear);
    EXPECT_EQ(calls(), (Calls{"a", "b", "a", "a.other"}));

    calls().clear();
    // The list is a, b, a, a.other here. Owner and handler must both match, and one entry is
    // taken, the last such, so the third goes.
    EventManager::RemoveListener(EventName::FirstTear, &a, &Listener::Handle);
    EventManager::TriggerEvent(EventName::FirstTear);
    EXPECT_EQ(calls(), (Calls{"a", "b", "a.other"})); // the last "a" left, the first stays

    calls().clear();
    // b is registered with Handle only, so asking for Other must leave its entry alone, and
    // removing from an unused name must not create an entry for it.
    EventManager::RemoveListener(EventName::FirstTear, &b, &Listener::Other); // never added
    EventManager::RemoveListener(EventName::GameFail, &b, &Listener::Handle); // no entry
    EventManager::TriggerEvent(EventName::FirstTear);
    EXPECT_EQ(calls(), (Calls{"a", "b", "a.other"}));
    EXPECT_FALSE(EventManager::Instance()->hasEntry(EventName::GameFail));
}

TEST_F(BusTest, ANameIsMatchedByItsTextWhereverItsCharactersLive) {
    auto& a = make("a");
    auto& b = make("b");
    EventManager::AddListener(EventName::FirstTear, &a, &Listener::Handle);
    EventManager::AddListener(EventName::GameFail, &b, &Listener::Handle);
    std::string name(EventName::FirstTear);
    EventManager::TriggerEvent(name);
    // The same buffer now holds another name, then one that has no entry at all.
    name = EventName::GameFail;
    // A lookup that trusted the address of the characters would reach a again here.
    EventManager::TriggerEvent(name);
    name = "NoSuchEvent";
    EventManager::TriggerEvent(name);
    EventManager::TriggerEvent(std::string(EventName::FirstTear)); // fresh characters, same text
    EXPECT_EQ(calls(), (Calls{"a", "b", "a"}));
}

TEST_F(BusTest, ChangesDuringADispatchTakeEffectFromTheNextRaise) {
    auto& a = make("a");
    auto& b = make("b");
    auto& c = make("c");
    // The first listener changes the list while it is being walked. The raise in progress still
    // goes to b, though b is already removed, and not to c, so it works on the listeners as they
    // stood when it began.
    a.during = [&] {
        EventManager::RemoveListener(EventName::GameFail, &a, &Listener::Handle);
        EventManager::RemoveListener(EventName::GameFail, &b, &Listener::Handle);
        EventManager::AddListener(EventName::GameFail, &c, &Listener::Handle);
    };
    EventManager::AddListener(EventName::GameFail, &a, &Listener::Handle);
    EventManager::AddListener(EventName::GameFail, &b, &Listener::Handle);
    EventManager::TriggerEvent(EventName::GameFail);
    EXPECT_EQ(calls(), (Calls{"a", "b"}));
    calls().clear();
    EventManager::TriggerEvent(EventName::GameFail);
    EXPECT_EQ(calls(), (Calls{"c"}));
}

TEST_F(BusTest, NestedRaisesAreDispatchedDepthFirst) {
    auto& a = make("a");
    auto& b = make("b");
    auto& inner = make("inner");
    int depth = 0;
    // The outer a raises TearWin again: the inner round calls a, which now only raises SoundClick
    // (inner), then b. Back in the outer a, SoundClick is raised once more (inner), and the outer
    // round ends with b. Without the depth check the listener would recurse without end.
    a.during = [&] {
        if (depth++ == 0) EventManager::TriggerEvent(EventName::TearWin); // same event again
        EventManager::TriggerEvent(EventName::SoundClick);
    };
    EventManager::AddListener(EventName::TearWin, &a, &Listener::Handle);
    EventManager::AddListener(EventName::TearWin, &b, &Listener::Handle);
    EventManager::AddListener(EventName::SoundClick, &inner, &Listener::Handle);
    EventManager::TriggerEvent(EventName::TearWin);
    EXPECT_EQ(calls(), (Calls{"a", "a", "inner", "b", "inner", "b"}));
}

TEST_F(BusTest, TheFieldNameOfLevelCompletedReachesNobody) {
    auto& a = make("a");
    EventManager::AddListener(EventName::LevelCompleted, &a, &Listener::Handle);
    EventManager::TriggerEvent("LevelCompleted");
    EventManager::TriggerEvent("levelcomplected");
    EXPECT_TRUE(calls().empty());
    EventManager::TriggerEvent("LevelComplected");
    EXPECT_EQ(calls(), (Calls{"a"}));
}

TEST_F(BusTest, ADestroyedOwnerIsNeverCalledButAMarkedOneStillHearsThisFrame) {
    auto& a = make("a");
    auto& b = make("b");
    EventManager::AddListener(EventName::KnifeHearts, &a, &Listener::Handle);
    EventManager::AddListener(EventName::KnifeHearts, &b, &Listener::Handle);
    // destroy only marks the object; it still hears events until the next frame has run, after
    // which its entry no longer counts.
    engine.world().destroy(a.gameObject());
    EventManager::TriggerEvent(EventName::KnifeHearts);
    EXPECT_EQ(calls(), (Calls{"a", "b"}));
    engine.runFrames(1);
    calls().clear();
    EventManager::TriggerEvent(EventName::KnifeHearts);
    EXPECT_EQ(calls(), (Calls{"b"}));
    EXPECT_EQ(EventManager::Instance()->listenerCount(EventName::KnifeHearts), 1u);
}

TEST(BusMissing, EachAccessWithoutABusWritesTheErrorOnce) {
    Engine engine(Engine::Options{});
    auto& l = engine.world().createObject("l").addComponent<Listener>();
    // Nothing is queued for a later bus: this registration is lost, which is why the listener is
    // added again below and is then called once, not twice.
    EventManager::AddListener(EventName::PointerDown, &l, &Listener::Handle);
    EventManager::TriggerEvent(EventName::PointerDown);
    EventManager::RemoveListener(EventName::PointerDown, &l, &Listener::Handle); // silent
    EXPECT_EQ(engine.log().count("one active EventManager"), 2u);
    EXPECT_EQ(engine.log().recent().size(), 2u);

    // A bus that appears later is found by the next access.
    engine.world().createObject("bus").addComponent<EventManager>();
    EventManager::AddListener(EventName::PointerDown, &l, &Listener::Handle);
    EventManager::TriggerEvent(EventName::PointerDown);
    EXPECT_EQ(calls(), (Calls{""}));
    EXPECT_EQ(engine.log().count("one active EventManager"), 2u);
}

TEST(BusMissing, AnInactiveBusDoesNotCount) {
    Engine engine(Engine::Options{});
    GameObject& go = engine.world().createObject("bus");
    go.addComponent<EventManager>();
    go.setActive(false);
    // The failed search is not remembered, so activating the object is enough for the next access
    // to find the bus.
    EXPECT_EQ(EventManager::Instance(), nullptr);
    go.setActive(true);
    EXPECT_NE(EventManager::Instance(), nullptr);
}

} // namespace
