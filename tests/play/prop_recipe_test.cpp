// A prop added the way docs/content.md says ("Adding a prop"), in a fixture: its row in a props'
// table, its content and its test. Its paint function would be one entry of look::propPainters(),
// which tests/render holds to the table row for row. The sponge soaks up the sand that falls into
// it, like the ground.
#include "PlayFixture.h"
#include "platform/particles/ParticleEmitter.h"
#include "play/KnifeController.h"
#include "play/Props.h"
#include "play/SandSpillParticleController.h"
#include "play/SandbagController.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

using namespace sb;
using namespace sb::test;
namespace fs = std::filesystem;

namespace {

// 1. The row.
constexpr PropKind kSponge{"sponge", GrainEffect::Settle, PropKind::Gather::All,
                           "sponge", "props/Sponge",      ""};

std::vector<PropKind> withSponge() {
    std::vector<PropKind> table(kProps.begin(), kProps.end());
    table.push_back(kSponge);
    return table;
}

// 2. The content: its template, a trigger the sand falls into.
const char* const kSpongeTemplate = R"({
  "name": "Sponge",
  "tag": "sponge",
  "components": [{ "type": "BoxCollider", "isTrigger": true, "size": [4, 1, 4] }]
})";

// A content folder of the sponge alone.
std::string spongeContent() {
    const fs::path dir =
        fs::temp_directory_path() / ("sandbag_prop_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "templates" / "props");
    std::ofstream(dir / "templates" / "props" / "Sponge.json") << kSpongeTemplate;
    return dir.string();
}

class PropRecipeTest : public PlayTest {
protected:
    PropRecipeTest() : PlayTest(spongeContent()) {}
    ~PropRecipeTest() override { fs::remove_all(engine->options().contentDir); }

    GameObject& sponge(Transform* parent) {
        const auto prefab = engine->resources().loadTemplate(kSponge.templ);
        if (!prefab) ADD_FAILURE() << "props/Sponge does not load";
        return prefab ? world().instantiate(*prefab, parent) : world().createObject("Missing", parent);
    }

    std::vector<PropKind> table = withSponge();
};

// 3. The test: the knife hands the sponge to its streams after the table's earlier rows, and a
// grain that falls into it settles; the shipped table knows no sponge.
TEST_F(PropRecipeTest, TheKnifeGathersTheSpongeAndAGrainInItSettles) {
    EXPECT_EQ(propKind(kSponge.tag), nullptr);
    ASSERT_NE(propKind(kSponge.tag, table), nullptr);

    GameObject& stage = world().createObject("Stage");
    GameObject& ground = world().createObject("Ground", &stage.transform());
    ground.setTag(std::string(TagName::Ground));
    GameObject& s = sponge(&stage.transform());
    s.transform().setPosition({0.f, -1.5f, 0.f});
    GameObject& k = world().createObject("Knife", &stage.transform());
    auto& knife = k.addComponent<KnifeController>();
    knife.propTable = table;
    engine->runFrames(1);
    ASSERT_EQ(knife.TriggerObjectsList.size(), 2u);
    EXPECT_EQ(knife.TriggerObjectsList[0].get(), &ground);
    EXPECT_EQ(knife.TriggerObjectsList[1].get(), &s);

    // A stream at the origin, on a tear of a full bag.
    GameObject& bag = bagObject({0, 0, 0}, {2, 2, 1});
    bag.addComponent<SandbagController>().InitialSandAmount = 300.f;
    bag.getComponent<SandbagController>()->RemainingSandAmount = 300.f;
    GameObject& tear = world().createObject("Tear", &bag.transform());
    GameObject& streamObject = world().createObject("Stream", &tear.transform());
    auto& emitter = streamObject.addComponent<ParticleEmitter>();
    emitter.stop();
    emitter.rateOverTime = 0.f;
    emitter.maxParticles = 10;
    emitter.direction = {0.f, -1.f, 0.f};
    emitter.startSpeed = 3.f;
    emitter.startLifetime = 5.f;
    auto& stream = streamObject.addComponent<SandSpillParticleController>();
    stream.propTable = table;
    emitter.trigger.enabled = true;
    emitter.trigger.setCollider(0, s.getComponent<BoxCollider>());
    stream.TriggerColliderCount = 1;
    engine->runFrames(1);
    stream.distance = 0.f;
    emitter.emit(1);
    engine->runFrames(30); // falling at 3 units/s, it meets the sponge's top at y -1 after 20 frames
    ASSERT_EQ(emitter.particleCount(), 1u);
    EXPECT_EQ(emitter.particle(0).startLifetime, 0.f);
}

} // namespace
