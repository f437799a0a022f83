/*
 * Tests typed records: JSON files that the registry maps onto plain structs. The fixture registers
 * an enum, a nested struct and two record types, and the tests then load them singly or by folder
 * through the engine's resources. Failures are judged by two things together, the empty result and
 * the lines in the engine's log, including how many lines there are. One test uses a Log of its
 * own to check what subscribers receive.
 */
#include "../TestComponents.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace sbtest;

namespace {

enum class Kind { Knife, Particle };

struct TestStage {
    TemplateRef Stage;
    int Count = 0;
};
struct TestLevel {
    std::string Name = "unnamed";
    std::vector<TestStage> Stages;
    // Not registered as a field, so it cannot come from the JSON; the afterLoad step fills it in.
    std::string loadedFrom;
};
struct TestItem {
    int Price = 0;
    Kind kind = Kind::Knife;
};

class RecordsTest : public ::testing::Test {
protected:
    RecordsTest() : engine(fixtureOptions()) {
        Registry& r = engine.registry();
        registerTestTypes(r);
        // Maps the names used in the JSON to enum values, so a record file says "Particle" and not
        // a number.
        r.enumType<Kind>("Kind", {{"Knife", Kind::Knife}, {"Particle", Kind::Particle}});
        r.structType<TestStage>("TestStage")
            .field("Stage", &TestStage::Stage)
            .field("Count", &TestStage::Count);
        // A record is a file of its own that can be loaded by path, while TestStage is a struct
        // type that appears only inside a level's Stages here.
        r.record<TestLevel>("TestLevel")
            .field("Name", &TestLevel::Name)
            .field("Stages", &TestLevel::Stages)
            .afterLoad([](TestLevel& l, const std::string& path) { l.loadedFrom = path; });
        r.record<TestItem>("TestItem").field("Price", &TestItem::Price).field("Kind", &TestItem::kind);
    }
    Engine engine;
};

TEST_F(RecordsTest, LoadReadsNestedStructsTemplatesAndRunsTheAfterLoadStep) {
    auto level = engine.resources().load<TestLevel>("Config/Level1");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->Name, "first");
    ASSERT_EQ(level->Stages.size(), 2u);
    EXPECT_EQ(level->Stages[0].Count, 3);
    // The stage's template is loaded together with the record, so the reference can be followed at
    // once.
    ASSERT_TRUE(level->Stages[1].Stage);
    EXPECT_EQ(level->Stages[1].Stage.get()->root().name(), "Nested");
    // The step receives the path as it was asked for, without the 'resources/' folder or the
    // '.json' ending.
    EXPECT_EQ(level->loadedFrom, "Config/Level1");
    // Asking again returns the same object, so callers share one instance of a record.
    EXPECT_EQ(engine.resources().load<TestLevel>("Config/Level1"), level);
}

TEST_F(RecordsTest, LoadAllTakesTheFolderAndSubfoldersOfOneTypeInPathOrder) {
    // One bad file does not spoil the folder: the three good items are still returned. The single
    // CONTENT line is checked before the load of 'Nowhere' below, so it belongs to this call.
    auto items = engine.resources().loadAll<TestItem>("Items");
    // Items/broken.json does not parse: reported with its pointer, not silently left out.
    EXPECT_EQ(engine.log().count("CONTENT: "), 1u);
    EXPECT_TRUE(engine.log().contains("resources/Items/broken.json#/Price: not valid JSON"));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->Price, 10);
    EXPECT_EQ(items[0]->kind, Kind::Particle);
    EXPECT_EQ(items[1]->Price, 20);
    EXPECT_EQ(items[2]->Price, 30);
    // A folder that does not exist gives an empty list, not a failure the caller has to handle.
    EXPECT_TRUE(engine.resources().loadAll<TestItem>("Nowhere").empty());
}

// Two records refer to the same broken template: both fail, the template's problem is one line.
TEST_F(RecordsTest, AProblemSharedByTwoRecordsIsReportedOnce) {
    EXPECT_FALSE(engine.resources().load<TestLevel>("Config/TwinA"));
    EXPECT_FALSE(engine.resources().load<TestLevel>("Config/TwinB"));
    // Counts only lines that carry the template's own pointer, whatever else is logged about the
    // two records.
    EXPECT_EQ(engine.log().count("templates/broken_number.json#/"), 1u);
}

TEST_F(RecordsTest, BrokenRecordsAreReportedAndYieldNothing) {
    // Besides syntax and paths, types are enforced: 1.5 is refused for an integer field and not
    // cut to 1, and a TestItem file cannot be loaded as a TestLevel. Expected texts may be just
    // the start of the message, as with the long paths.
    const std::pair<std::string, std::string> cases[] = {
        {"Config/Broken", "resources/Config/Broken.json#/Stages/0/Count: expected an integer, found 1.5"},
        {"Config/Wrong", "record is of type TestItem, expected TestLevel"},
        {"Config/Level99", "no record 'Config/Level99'"},
        {"../secrets", "invalid resource path"},
        {"Config/Overflow",
         "resources/Config/Overflow.json#/Stages/0/Count: not valid JSON: [json.exception.out_of_range.406]"},
        {"Config/" + std::string(300, 'n'), "invalid resource path"},
    };
    for (const auto& [path, expected] : cases) {
        engine.log().clearRecent();
        EXPECT_FALSE(engine.resources().load<TestLevel>(path)) << path;
        EXPECT_TRUE(engine.log().contains(expected)) << path;
    }
}

TEST(LogNotification, SubscribersSeeEveryKindAndLinesWrittenInsideAHandlerAreQueued) {
    Log log;
    std::vector<std::string> seen;
    log.subscribe([&](const LogMessage& m) {
        seen.push_back(std::string(logKindName(m.kind)) + ":" + m.message + "|" + m.stackText);
        // Reacts to one message only. Answering every message would make the handler's own warning
        // trigger another without end.
        if (m.message == "first") log.warning("from handler");
    });
    log.error("first");
    log.assertion("a");
    log.exception("e", "at frame 3");
    log.info("i");
    // Each entry is kind, message and stack text. The part after the bar is empty except for the
    // exception, the one call that was given a stack, and info messages go by the kind name 'Log'.
    EXPECT_EQ(seen, (std::vector<std::string>{"Error:first|", "Warning:from handler|", "Assert:a|",
                                              "Exception:e|at frame 3", "Log:i|"}));
}

} // namespace

namespace {

// Two subsystems asking for the same missing or broken record get one report between them.
TEST_F(RecordsTest, ABrokenRecordIsReportedOnceHoweverOftenItIsAskedFor) {
    for (const char* path : {"Config/Level99", "Config/Broken"}) {
        // Starts each path from an empty log, so the count of 1 covers just the two loads that
        // follow. The pair of paths covers both a missing file and one with a bad field.
        engine.log().clearRecent();
        EXPECT_FALSE(engine.resources().load<TestLevel>(path));
        EXPECT_FALSE(engine.resources().load<TestLevel>(path));
        EXPECT_EQ(engine.log().count("CONTENT:"), 1u) << path;
    }
}

} // namespace
