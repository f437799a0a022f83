/*
 * Exercises the animation, audio and haptics parts of the platform without real devices. The curve
 * tests feed keys in through the constructor, addKey and the designer's JSON form, then compare
 * samples with Hermite values worked out by hand. The component tests build an engine, attach a
 * component to an object and advance time with runFrames, so elapsed time is a whole number of
 * 1/60 s steps. Audio and haptics are checked through what they record: a list of plays, a set of
 * counters and a journal file.
 */
#include "platform/anim/AnimationCurve.h"
#include "platform/anim/Animator.h"
#include "platform/anim/SkinnedMesh.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/Engine.h"
#include "platform/haptics/Haptics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace sb;

namespace {

TEST(AnimationCurve, EvaluatesCubicHermiteAndClampsOutsideTheKeys) {
    const AnimationCurve smooth({{0, 0, 0, 0}, {1, 1, 0, 0}});
    // A tangent is a slope per unit of time, so it is multiplied by the segment length. At t = 1
    // of this two-unit segment u is 0.5, and the sum is 0.125 * (2 * 2) + 0.5 * 1 = 1. Without the
    // scaling it would be 0.75.
    const AnimationCurve sloped({{0, 0, 0, 2}, {2, 1, 0, 0}}); // leaves at slope 2, lands flat
    const AnimationCurve line = AnimationCurve::linear(0, 0, 1, 100);
    // An infinite outgoing tangent makes the segment a step: the Hermite sum would give no finite
    // number, so the left value 1 holds until the key at time 1.
    const AnimationCurve step({{0, 1, 0, std::numeric_limits<float>::infinity()}, {1, 5, 0, 0}});
    // The middle key has different tangents on its two sides. The segment after it starts with the
    // outgoing -1 and ends with the last key's incoming -3, so at 1.5 it gives 0.5 * 1 - 0.125 * 1
    // + 0.125 * 3 = 0.75.
    const AnimationCurve three({{0, 0, 1, 1}, {1, 1, 1, -1}, {2, 0, -3, -1}});
    struct Case {
        const char* what;
        const AnimationCurve* curve;
        float t, expected;
    };
    const Case cases[] = {
        {"flat tangents: smoothstep", &smooth, 0.25f, 0.15625f},
        {"flat tangents: middle", &smooth, 0.5f, 0.5f},
        {"before the first key", &smooth, -3.f, 0.f},
        {"after the last key", &smooth, 7.f, 1.f},
        {"tangents scale with the segment length", &sloped, 1.f, 1.f},
        {"linear keys", &line, 0.3f, 30.f},
        {"at a key", &line, 1.f, 100.f},
        {"infinite tangent holds the left value", &step, 0.99f, 1.f},
        {"middle key of three, exact", &three, 1.f, 1.f},
        {"second segment uses its own keys", &three, 1.5f, 0.5f - 0.125f + 0.375f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve->evaluate(c.t), c.expected, 1e-5f) << c.what;
    // An empty curve evaluates to 0, and a single key gives its value at every time, as there is
    // no segment to interpolate.
    EXPECT_EQ(AnimationCurve().evaluate(1.f), 0.f);
    EXPECT_EQ(AnimationCurve({{2, 7, 0, 0}}).evaluate(-1.f), 7.f);
}

// Keys may be added in any order, since evaluation relies on them being sorted by time. A second
// key at an existing time overwrites the first, so four calls leave three keys.
TEST(AnimationCurve, KeysStaySortedAndUnique) {
    AnimationCurve c;
    c.addKey({2, 20});
    c.addKey({0, 0});
    c.addKey({1, 10});
    c.addKey({1, 11}); // replaces
    ASSERT_EQ(c.length(), 3u);
    EXPECT_EQ(c.keys()[1].value, 11.f);
    EXPECT_NEAR(c.evaluate(1.f), 11.f, 1e-6f);
}

TEST(AnimationCurve, DesignerFormAndItsErrors) {
    // Returns the text of the first error, or an empty string when the load succeeded, so good and
    // bad input can share one comparison.
    auto load = [](const char* text, AnimationCurve& out) {
        ContentErrors errors;
        LoadContext ctx;
        ctx.file = "curve.json";
        ctx.errors = &errors;
        FieldCodec<AnimationCurve>::load(out, json::parse(text), ctx);
        return errors.empty() ? std::string() : errors.front().text();
    };
    AnimationCurve c;
    // Mixes the three accepted key forms, out of time order on purpose: a pair, an object with
    // named fields, and four numbers whose third is the incoming tangent. The loaded keys come out
    // sorted.
    EXPECT_EQ(load(R"([[1, 10], {"time": 0, "value": 0, "outTangent": 5}, [2, 20, 3, 4]])", c), "");
    ASSERT_EQ(c.length(), 3u);
    EXPECT_EQ(c.keys()[0].outTangent, 5.f);
    EXPECT_EQ(c.keys()[2].inTangent, 3.f);
    EXPECT_EQ(c.keys()[1].time, 1.f);

    struct Case {
        const char* json;
        const char* error;
    };
    // The number after '#/' is the index of the faulty key in the list. Repeated times are an
    // error here, unlike in addKey, and the later of the two keys is the one named.
    const Case cases[] = {
        {R"({"time": 0})", "curve.json#/: expected a list of curve keys, found an object"},
        {R"([[0]])", "curve.json#/0: a key array is [time, value] or [time, value, in, out]"},
        {R"([[0, "x"]])", "curve.json#/0: a curve key needs a finite numeric time and value (and tangents)"},
        {R"([{"time": 0}])",
         "curve.json#/0: a curve key needs a finite numeric time and value (and tangents)"},
        {R"([{"time": 0, "value": 1, "inTangnet": 2}])", "curve.json#/0: unknown key field 'inTangnet'"},
        {R"([[0, 1], [0, 2]])", "curve.json#/1: two keys at time 0.000000"},
    };
    for (const Case& k : cases) {
        // Starts from a valid curve so that a partial write would show: loading must either
        // replace the whole field or not touch it.
        AnimationCurve kept = AnimationCurve::linear(0, 0, 1, 1);
        EXPECT_EQ(load(k.json, kept), k.error) << k.json;
        EXPECT_EQ(kept, AnimationCurve::linear(0, 0, 1, 1)) << "a bad curve leaves the field as it was";
    }
}

TEST(SkinnedMeshAndAnimator, WeightsAndDisabledAnimator) {
    Engine e{Engine::Options{}};
    GameObject& go = e.world().createObject("Sand");
    auto& mesh = go.addComponent<SkinnedMesh>();
    mesh.setBlendShapeWeight(0, 42.f);
    EXPECT_EQ(mesh.getBlendShapeWeight(0), 42.f);
    // This mesh has one shape, so index 3 is out of range. The write is dropped, the weight reads
    // back as 0, and repeating the same mistake does not add a second log line.
    mesh.setBlendShapeWeight(3, 1.f);
    mesh.setBlendShapeWeight(3, 1.f);
    EXPECT_EQ(mesh.getBlendShapeWeight(3), 0.f);
    EXPECT_EQ(e.log().count("MESH: blend shape 3 out of range on 'Sand' (1 shapes)"), 1u);

    auto& anim = go.addComponent<Animator>();
    anim.play("Move");
    e.runFrames(6);
    EXPECT_EQ(anim.currentState(), "Move");
    // Six frames at 60 per second make 0.1 s of state time. Disabling the animator freezes that
    // time instead of resetting it, so six more frames leave it the same.
    EXPECT_NEAR(anim.stateTime(), 6.f / 60.f, 1e-5f);
    anim.setEnabled(false);
    e.runFrames(6);
    EXPECT_NEAR(anim.stateTime(), 6.f / 60.f, 1e-5f);
}

TEST(AudioAndHaptics, HeadlessAudioRecordsPlaysOfEnabledSources) {
    Engine e{Engine::Options{}};
    GameObject& go = e.world().createObject("Knife");
    auto& src = go.addComponent<AudioSource>();
    src.clip = "Sounds/tear";
    src.pitch = 0.95f;
    src.play();
    src.setEnabled(false);
    src.play(); // muted: a disabled source stays silent
    src.setEnabled(true);
    src.loop = true;
    src.play();
    // The headless backend lists the plays that got through. Three calls were made but the one on
    // the disabled source leaves no entry, so index 1 is the looping play.
    HeadlessAudio* rec = AudioSystem::of(e).headless();
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->played().size(), 2u);
    EXPECT_EQ(rec->played()[0].clip, "Sounds/tear");
    EXPECT_FLOAT_EQ(rec->played()[0].pitch, 0.95f);
    EXPECT_FALSE(rec->played()[0].loop);
    EXPECT_EQ(rec->played()[0].object, "Knife");
    EXPECT_TRUE(rec->played()[1].loop);
    EXPECT_TRUE(src.isPlaying());
    go.setActive(false);
    EXPECT_FALSE(src.isPlaying()) << "a source that goes inactive stops";
}

TEST(AudioAndHaptics, HapticsCountAndJournalWhatTheyWereAsked) {
    namespace fs = std::filesystem;
    // The random suffix keeps parallel or repeated runs from sharing a journal, whose lines are
    // compared as a whole below.
    const fs::path dir = fs::temp_directory_path() / ("sb-haptics-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    Engine::Options o;
    o.dataDir = dir;
    Engine e{o};
    Haptics& h = Haptics::of(e);
    EXPECT_EQ(&h, &Haptics::of(e));
    h.playRigidImpact();
    h.setEnabled(false);
    h.playRigidImpact();
    h.setEnabled(true);
    // Requests count even while haptics are off; only the played counter depends on the switch.
    // Two requests with one made while off give 2 and 1.
    EXPECT_EQ(h.counts().rigidImpactRequests, 2);
    EXPECT_EQ(h.counts().rigidImpactsPlayed, 1);
    EXPECT_EQ(h.counts().switchedOff, 1);
    EXPECT_EQ(h.counts().switchedOn, 1);
    EXPECT_TRUE(h.enabled());
    // The journal is read while the engine is still alive, so its lines must already be in the
    // file and not wait for shutdown. No frame has been run, hence frame 0 in each line.
    std::ifstream in(dir / Haptics::kJournalFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::vector<std::string> expected = {R"({"call":"playRigidImpact","frame":0,"played":true})",
                                               R"({"call":"setEnabled","frame":0,"on":false})",
                                               R"({"call":"playRigidImpact","frame":0,"played":false})",
                                               R"({"call":"setEnabled","frame":0,"on":true})"};
    EXPECT_EQ(lines, expected);
    fs::remove_all(dir);
}

} // namespace
