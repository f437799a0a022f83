/*
 * Tests events whose listeners are named in content files: a binding gives a target, a
 * "Type.Operation" and perhaps an argument. The fixture writes scenes, templates and records into
 * a temporary content folder, registers a small component with bindable operations, and lets the
 * engine load the files. Tests then fire the event and read the component's counters and the
 * number of logged errors. Scene bindings have their target checked at load, while record bindings
 * look it up by name when invoked.
 */
#include "UiTestSupport.h"

#include "platform/content/Registration.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/UiCodecs.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace sb;

namespace {

class Counter : public Component {
public:
    int total = 0;
    int pings = 0;
    float scale = 0.f;
    void Add(int v) { total += v; }
    void Ping() { ++pings; }
    void Scale(float f) { scale = f; }
};

struct ItemRecord {
    int itemID = 0;
    BindableEvent<> onEquip;
};

class BindingTest : public ::testing::Test {
protected:
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    BindingTest()
        : dir(std::filesystem::temp_directory_path() / ("sb_ui_binding_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir / "scenes");
        Engine::Options o;
        o.contentDir = dir;
        engine = std::make_unique<Engine>(o);
        registerUiTypes(engine->registry());
        engine->registry()
            .component<Counter>("Counter")
            .operation("Add", &Counter::Add)
            .operation("Ping", &Counter::Ping)
            .operation("Scale", &Counter::Scale);
        // Records are registered field by field, and an event is a field like the others, so its
        // bindings can be written in the record's JSON.
        engine->registry()
            .record<ItemRecord>("ItemRecord")
            .field("itemID", &ItemRecord::itemID)
            .field("onEquip", &ItemRecord::onEquip);
    }
    void writeFile(const std::filesystem::path& rel, const std::string& text) {
        std::filesystem::create_directories((dir / rel).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the engine reads it.
        std::ofstream(dir / rel) << text;
    }
    ~BindingTest() override {
        // The engine goes first, so that it is no longer there when its content folder is deleted.
        engine.reset();
        std::filesystem::remove_all(dir);
    }
    // `onClick` is pasted in as raw JSON and must be a whole array; the literal after it closes
    // the button, the canvas and the scene.
    void writeScene(const std::string& name, const std::string& onClick) {
        std::ofstream(dir / "scenes" / (name + ".json")) << R"({"objects": [
            {"name": "Target", "components": [{"type": "Counter"}]},
            {"name": "UICanvas", "components": [{"type": "Canvas"}], "children": [
                {"name": "Button", "components": [{"type": "Button", "onClick": )"
                                                         << onClick << "}]}]}]}";
    }
    // A total since the engine was created, so a later check in the same test includes the earlier
    // errors.
    std::size_t errors() const {
        std::size_t n = 0;
        for (const auto& m : engine->log().recent())
            n += m.kind == LogKind::Error;
        return n;
    }

    std::filesystem::path dir;
    std::unique_ptr<Engine> engine;
};

TEST_F(BindingTest, BoundOperationsRunInOrderAndBrokenOnesAreReportedOnceAtLoad) {
    writeScene("S", R"([
        {"target": "Target", "op": "Counter.Add", "arg": 3},
        {"target": "Target", "op": "Counter.Ping"},
        {"target": "Target", "op": "LevelManager.ContinueButton"},
        {"target": "Target", "op": "Counter.Missing"},
        {"target": "Target", "op": "Counter.Add", "arg": "three"},
        {"target": "Target", "op": "Counter.Scale", "arg": 2}])");
    // Unknown operations do not stop the scene from loading. Three of the six bindings are broken:
    // an unregistered type, a missing operation and a string for an int. The integer 2 given to
    // the float operation is accepted.
    ASSERT_TRUE(engine->world().loadSceneNow("S"));
    EXPECT_EQ(errors(), 3u);
    EXPECT_TRUE(engine->log().contains("'LevelManager.ContinueButton'"));
    EXPECT_TRUE(engine->log().contains("type 'LevelManager' is not a registered component"));
    EXPECT_TRUE(engine->log().contains("Counter has no bindable operation 'Missing'"));
    EXPECT_TRUE(engine->log().contains("the operation takes int, the binding gives string"));

    auto* button = engine->world().find("UICanvas/Button")->getComponent<Button>();
    std::vector<std::string> order;
    button->onClick.addListener([&] { order.push_back("code"); });
    auto* counter = engine->world().find("Target")->getComponent<Counter>();
    // Reads the counter while the event is running: it already sees 1 on the first click, so the
    // bindings run before the code listeners.
    button->onClick.addListener([&] { order.push_back("pings=" + std::to_string(counter->pings)); });
    button->click();
    button->click();
    EXPECT_EQ(counter->total, 6);
    EXPECT_EQ(counter->pings, 2);
    EXPECT_EQ(counter->scale, 2.f);
    EXPECT_EQ(order, (std::vector<std::string>{"code", "pings=1", "code", "pings=2"}));
    EXPECT_EQ(errors(), 3u); // nothing new at call time

    // Code listeners can be removed; the bindings are content and stay.
    button->onClick.removeAllListeners();
    // A third click adds 3 once more, taking the total from 6 to 9, while `order` keeps its four
    // entries.
    button->click();
    EXPECT_EQ(counter->total, 9);
    EXPECT_EQ(order.size(), 4u);
}

TEST_F(BindingTest, CopiesKeepBindingsButNotCodeListeners) {
    writeScene("S", R"([{"target": "Target", "op": "Counter.Ping"}])");
    ASSERT_TRUE(engine->world().loadSceneNow("S"));
    GameObject& original = *engine->world().find("UICanvas/Button");
    int code = 0;
    original.getComponent<Button>()->onClick.addListener([&] { ++code; });
    GameObject& copy = engine->world().instantiateCopy(original, original.transform().parent());
    // The copy's binding still reaches the same Target, but the listener added in code stayed with
    // the original.
    copy.getComponent<Button>()->click();
    EXPECT_EQ(engine->world().find("Target")->getComponent<Counter>()->pings, 1);
    EXPECT_EQ(code, 0);
}

TEST_F(BindingTest, ADanglingTargetPathIsAContentError) {
    writeScene("S", R"([{"target": "UICanvas/Nothing", "op": "Counter.Ping"}])");
    // Unlike an unknown operation, a target path that leads nowhere makes the whole load fail.
    EXPECT_FALSE(engine->world().loadSceneNow("S"));
    EXPECT_TRUE(engine->log().contains("no object at path 'UICanvas/Nothing'"));
    // The target exists here; the operation lacks its type name, which fails the load as well.
    writeScene("T", R"([{"target": "Target", "op": "Ping"}])");
    EXPECT_FALSE(engine->world().loadSceneNow("T"));
    EXPECT_TRUE(engine->log().contains("\"Type.Operation\""));
}

TEST_F(BindingTest, RecordEventsBindToSceneObjectsByName) {
    writeFile("resources/Items/Knife3.json", R"({"type": "ItemRecord", "itemID": 3, "onEquip": [
        {"target": "Target", "op": "Counter.Add", "arg": 3},
        {"target": "Target", "op": "Counter.Nope"}]})");
    auto item = engine->resources().load<ItemRecord>("Items/Knife3");
    ASSERT_TRUE(item);
    // The misspelt operation is dropped at load, so the invoke below adds one error for the
    // missing target and none for this binding.
    EXPECT_EQ(errors(), 1u);       // the unknown operation, at load
    item->onEquip.invoke(*engine); // no scene object yet: one error, no crash
    EXPECT_EQ(errors(), 2u);
    EXPECT_TRUE(engine->log().contains("no scene object named 'Target'"));

    // The record outlives scenes: a fresh binding finds the object of the scene now loaded.
    writeFile("resources/Items/Knife4.json",
              R"({"type": "ItemRecord", "onEquip": [{"target": "Target", "op": "Counter.Add", "arg": 4}]})");
    auto other = engine->resources().load<ItemRecord>("Items/Knife4");
    engine->world().createObject("Target").addComponent<Counter>();
    // Two calls of 4 make 8. The object was created after the record was loaded, which works
    // because the name is looked up at the call.
    other->onEquip.invoke(*engine);
    other->onEquip.invoke(*engine);
    EXPECT_EQ(engine->world().find("Target")->getComponent<Counter>()->total, 8);
}

TEST_F(BindingTest, ABindingWithoutArgumentReceivesTheEventsValue) {
    writeScene("S", "[]");
    ASSERT_TRUE(engine->world().loadSceneNow("S"));
    // In a template the target "." is the object that holds the binding, so each instance calls
    // its own component.
    writeFile("templates/Picker.json", R"({"name": "Picker", "components": [
        {"type": "Counter"},
        {"type": "Dropdown", "options": [{"text": "0"}, {"text": "1"}, {"text": "2"}], "onValueChanged": [
            {"target": ".", "op": "Counter.Add"},
            {"target": ".", "op": "Counter.Add", "arg": 10},
            {"target": ".", "op": "Counter.Ping"}]}]})");
    auto prefab = engine->resources().loadTemplate("Picker");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(errors(), 0u);
    GameObject& picker = engine->world().instantiate(*prefab);
    // The first Add has no argument and takes the event's value, the second keeps its fixed 10,
    // and Ping takes no parameter, so the value is not passed to it.
    picker.getComponent<Dropdown>()->setValue(2);
    const Counter& c = *picker.getComponent<Counter>();
    EXPECT_EQ(c.total, 12); // the new value 2, then the fixed 10
    EXPECT_EQ(c.pings, 1);
}

TEST_F(BindingTest, RecordBindingsFindTheirTargetByNameWhenCalled) {
    engine->world().createObject("Target").addComponent<Counter>();
    MethodBinding b;
    b.targetName = "Target";
    b.typeName = "Counter";
    b.opName = "Add";
    b.arg = 5;
    b.invoke(*engine);
    EXPECT_EQ(engine->world().find("Target")->getComponent<Counter>()->total, 5);

    // The binding has already reached one object; after the change it must look for the new name
    // and not reuse the old target.
    b.targetName = "Elsewhere";
    b.invoke(*engine);
    // The second miss with the same name is not logged again, so an event fired often does not
    // fill the log.
    b.invoke(*engine);
    EXPECT_EQ(errors(), 1u);
    EXPECT_TRUE(engine->log().contains("no scene object named 'Elsewhere'"));
}

TEST_F(BindingTest, DropdownKeepsItsValueOnAnOptionAndTellsChanges) {
    GameObject& go = engine->world().createObject("Choice");
    auto& dd = go.addComponent<Dropdown>();
    std::vector<int> seen;
    dd.onValueChanged.addListener([&](int v) { seen.push_back(v); });
    dd.addOptions({"Knife", "Particle", "Candy"});
    // Only two calls reach the listener: the change from 0 to 2 here and the later change back to
    // 0.
    dd.setValue(2);
    dd.setValue(2); // no change, no call
    dd.setValue(9); // clamped to the last option: still 2
    dd.setValue(0);
    dd.setValueWithoutNotify(1);
    EXPECT_EQ(seen, (std::vector<int>{2, 0}));
    EXPECT_EQ(dd.value(), 1);
    // With no options left the value falls back to 0, although there is no option at that index
    // either.
    dd.clearOptions();
    EXPECT_EQ(dd.value(), 0);
}

} // namespace
