/*
 * Gives the engine tests a component that writes each lifecycle callback to a shared journal as
 * "label.callback", so a test can compare the order of calls as a list of strings. Registering it
 * lets content files create it and set its fields by name.
 */
#pragma once

// Small components that record what the engine does to them, for the engine tests.

#include "platform/content/Prefab.h"
#include "platform/content/Registration.h"
#include "platform/engine/Engine.h"
#include "platform/scene/Ref.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace sbtest {

using Journal = std::vector<std::string>;

// Where the recorders write; one per engine.
inline Journal& journal() {
    // Looks up the current engine on each call, so one must exist before anything is recorded.
    return sb::Engine::current().classState<Journal>();
}

class Recorder : public sb::Component {
public:
    std::string label = "?";
    sb::ObjRef other;
    sb::CompRef<Recorder> peer;
    std::vector<sb::ObjRef> list;
    int value = 0;
    // Not among the registered fields, so a test sets it in code. The frame is noted before the
    // throw and therefore still shows in the journal.
    bool throwInFrame = false;

    void note(const char* what) { journal().push_back(label + "." + what); }
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onStart() override { note("start"); }
    void onFrame() override {
        note("frame");
        if (throwInFrame) throw std::runtime_error("boom");
    }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
    void Poke(int v) { value = v; }
};

inline void registerTestTypes(sb::Registry& r) {
    r.component<Recorder>("Recorder")
        .field("label", &Recorder::label)
        .field("other", &Recorder::other)
        .field("peer", &Recorder::peer)
        .field("list", &Recorder::list)
        .field("value", &Recorder::value)
        .operation("Poke", &Recorder::Poke);
}

inline sb::Engine::Options fixtureOptions() {
    sb::Engine::Options o;
    o.contentDir = std::string(SANDBAG_TEST_DATA_DIR) + "/fixtures/content";
    return o;
}

// Journal entries that start with the given prefix are dropped from the comparison.
inline Journal without(const Journal& j, const std::string& suffix) {
    Journal out;
    for (const auto& s : j) {
        // The length test comes first because the unsigned subtraction would wrap for entries
        // shorter than the suffix. Example: without(j, ".frame") turns {"a.start", "a.frame"} into
        // {"a.start"}.
        if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
            out.push_back(s);
    }
    return out;
}

} // namespace sbtest
