/*
 * Checks how templates and scenes are read from the fixture folder and how bad input is turned
 * down. Good templates are loaded, inspected as object trees and, in one case, instantiated into
 * the world. Bad ones must yield nothing and leave a message that names the file and the JSON
 * pointer of the fault, or the rejected path. The path rules are also tested alone, without an
 * engine.
 */
#include "../TestComponents.h"

#include "platform/content/Resources.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace sbtest;

namespace {

class ContentTest : public ::testing::Test {
protected:
    // The component types have to be registered before the first load, because a template names
    // its components by type and an unregistered name is an error.
    ContentTest() : engine(fixtureOptions()) { registerTestTypes(engine.registry()); }
    Engine engine;
};

TEST_F(ContentTest, TemplateBuildsTreeWithFieldsPoseAndReferences) {
    auto prefab = engine.resources().loadTemplate("pair");
    ASSERT_TRUE(prefab);
    const GameObject& root = prefab->root();
    EXPECT_EQ(root.tag(), "pair");
    const Transform* child = root.transform().find("Child");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->localPosition(), glm::vec3(1, 2, 3));
    EXPECT_NEAR(child->localEulerAngles().y, 90.f, 1e-3f);
    // A reference written as a path is resolved to the child object inside this same template
    // tree.
    EXPECT_EQ(root.getComponent<Recorder>()->other.get(), &child->gameObject());
    // Loading never runs hooks: templates live outside the world.
    EXPECT_TRUE(journal().empty());
    // Pointer equality is the point: the second load hands back the same template object, not an
    // equal copy.
    EXPECT_EQ(engine.resources().loadTemplate("pair"), prefab); // cached
}

TEST_F(ContentTest, NestedTemplateInstancesKeepTheirInnerReferences) {
    auto prefab = engine.resources().loadTemplate("nested");
    ASSERT_TRUE(prefab);
    // Instantiating copies the tree, so references must be redirected to the copies. One that
    // still pointed into the template would fail these address comparisons, both for the outer
    // object and for the nested instance.
    GameObject& go = engine.world().instantiate(*prefab, glm::vec3(10, 0, 0), glm::quat(1, 0, 0, 0));
    GameObject& inner = go.transform().find("Inner")->gameObject();
    EXPECT_EQ(go.getComponent<Recorder>()->other.get(), &inner);
    EXPECT_EQ(inner.getComponent<Recorder>()->other.get(), &inner.transform().find("Child")->gameObject());
    // The root is placed at x = 10 and the inner object sits 5 further on, giving 15 in world
    // space.
    EXPECT_NEAR(inner.transform().position().x, 15.f, 1e-5f);
}

TEST_F(ContentTest, BrokenTemplatesFailWithFileAndPointer) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // Faults inside a file are reported as file, '#' and pointer; a fault of the request itself
    // names only the template or path. The 251-letter name shows that the suffix counts: with
    // '.json' it is 256 bytes, one more than the 255 that common file systems allow.
    const Case cases[] = {
        {"broken_type",
         "templates/broken_type.json#/components/0/type: unknown component type 'NoSuchComponent'"},
        {"broken_field",
         "templates/broken_field.json#/components/0/value: expected an integer, found a string"},
        {"broken_ref",
         "templates/broken_ref.json#/children/0/components/0/other: no object at path 'Nowhere'"},
        {"broken_json", "templates/broken_json.json#/components/0: not valid JSON"},
        {"broken_number", "templates/broken_number.json#/components/0/value: not valid JSON: "
                          "[json.exception.out_of_range.406] number overflow"},
        {"broken_key", "templates/broken_key.json#/colour: unknown key 'colour'"},
        {"loop", "template 'loop' includes itself"},
        {"missing", "no template 'missing'"},
        {"../escape", "invalid template path '../escape'"},
        // A name the file system refuses is bad input, not an exception.
        {std::string(300, 't'), "invalid template path"},
        {"sub/" + std::string(251, 't'), "invalid template path"},
    };
    for (const auto& c : cases) {
        // Clears the log for each case, so that a message left by an earlier one cannot satisfy
        // the check.
        engine.log().clearRecent();
        EXPECT_FALSE(engine.resources().loadTemplate(c.path)) << c.path;
        EXPECT_TRUE(engine.log().contains(c.expected))
            << c.path << " logged: "
            << (engine.log().recent().empty() ? std::string("nothing")
                                              : engine.log().recent().front().message);
    }
}

TEST_F(ContentTest, ScenesThatDoNotParseOrCannotExistAreRefusedWithOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"Overflow", "scenes/Overflow.json#/objects/0/components/0/value: not valid JSON"},
        {std::string(300, 's'), "invalid scene name"},
    };
    for (const auto& [name, expected] : cases) {
        engine.log().clearRecent();
        ContentErrors errors;
        EXPECT_FALSE(engine.resources().loadScene(name, &errors));
        // Exactly one error is required, so a single fault must not set off follow-up messages.
        // The assertion also guards the access to errors[0].
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_NE(errors[0].text().find(expected), std::string::npos) << errors[0].text();
    }
}

TEST(ResourcePaths, OnlyPlainRelativePathsAreAccepted) {
    // The limit applies to each segment, not to the whole path: 'a/' plus a segment of full length
    // passes, while one more byte in that segment is refused.
    const std::string longest(Resources::kMaxSegmentBytes, 'x');
    const std::vector<std::string> good = {"Config/Level1", "_ZenkItemData/knife 01", "a.b/c-d",
                                           "a/" + longest};
    for (const std::string& ok : good) {
        EXPECT_TRUE(Resources::isSafePath(ok)) << ok;
    }
    // Covers the empty path, absolute paths, '.' and '..' segments, empty segments including a
    // trailing slash, backslashes and drive colons. Dots within a name, spaces and a leading
    // underscore stay legal, as the list above shows.
    const std::vector<std::string> refused = {"",      "/etc/passwd", "../x", "a/../b", "a//b",
                                              "a/./b", "a\\b",        "a/b/", "c:x",    longest + "x"};
    for (const std::string& bad : refused) {
        EXPECT_FALSE(Resources::isSafePath(bad)) << bad;
    }
}

} // namespace
