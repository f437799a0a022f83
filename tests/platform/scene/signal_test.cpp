#include "../TestComponents.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/Signal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sb;

namespace {

struct Listener {
    std::vector<std::string>* seen;
    void on(int v) { seen->push_back("pair " + std::to_string(v)); }
};

struct Hearing : Component {
    int* heard = nullptr;
    void on(int) { ++*heard; }
};

} // namespace

// Functions and owner pairs share one order; a pair is its own identity (once under Unique,
// each time under AllowDuplicates), a function only goes by its id.
TEST(Signal, FunctionsAndPairsKeepOneOrderAndTheirOwnIdentities) {
    struct Case {
        Signal<int>::Mode mode;
        std::vector<std::string> seen;
        std::vector<std::string> afterRemoval;
    };
    const Case cases[] = {
        {Signal<int>::Mode::Unique, {"fn 1", "pair 1", "fn 2"}, {"fn 2"}},
        {Signal<int>::Mode::AllowDuplicates, {"fn 1", "pair 1", "pair 1", "fn 2"}, {"pair 1", "fn 2"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        Listener l{&seen};
        Signal<int> s(c.mode);
        const auto first = s.add([&](int v) { seen.push_back("fn " + std::to_string(v)); });
        s.add(&l, &Listener::on);
        s.add(&l, &Listener::on);
        s.add([&](int v) { seen.push_back("fn " + std::to_string(v + 1)); });
        s.emit(1);
        EXPECT_EQ(seen, c.seen);

        // Removing a pair takes one subscription of it and never a function; an id takes its own.
        seen.clear();
        s.remove(&l, &Listener::on);
        s.remove(first);
        s.remove(first);
        s.emit(1);
        EXPECT_EQ(seen, c.afterRemoval);
    }
}

// An emission walks the handlers it began with, and a component that has left the world is
// skipped even when nobody removed it.
TEST(Signal, AnEmissionKeepsItsHandlersAndSkipsComponentsThatLeftTheWorld) {
    Engine engine(sbtest::fixtureOptions());
    int heard = 0;
    Hearing& h = engine.world().createObject("Ear").addComponent<Hearing>();
    h.heard = &heard;
    Signal<int> s;
    int late = 0;
    s.add(&h, &Hearing::on);
    s.add([&](int) { s.add([&](int) { ++late; }); });
    s.emit(0);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(late, 0);
    s.emit(0);
    EXPECT_EQ(late, 1);

    engine.world().destroy(h.gameObject());
    engine.runFrames(1);
    s.emit(0); // the component is gone: no call into it
    EXPECT_EQ(heard, 2);
}
