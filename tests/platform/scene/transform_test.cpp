#include "platform/engine/Engine.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace sb;

namespace {

// The world pose as a walk up the parents computes it, with the same operations in the same
// order as the transform itself, so a kept value must match it bit for bit.
glm::mat4 walkMatrix(const Transform& t) {
    const glm::mat4 local = glm::translate(glm::mat4(1.f), t.localPosition()) *
                            glm::mat4_cast(t.localRotation()) * glm::scale(glm::mat4(1.f), t.localScale());
    return t.parent() ? walkMatrix(*t.parent()) * local : local;
}
glm::quat walkRotation(const Transform& t) {
    return t.parent() ? walkRotation(*t.parent()) * t.localRotation() : t.localRotation();
}
glm::vec3 walkScale(const Transform& t) {
    return t.parent() ? walkScale(*t.parent()) * t.localScale() : t.localScale();
}
glm::vec3 walkPosition(const Transform& t) {
    return t.parent() ? glm::vec3(walkMatrix(*t.parent()) * glm::vec4(t.localPosition(), 1.f))
                      : t.localPosition();
}

template <class V>
bool sameBits(const V& a, const V& b) {
    return std::memcmp(&a, &b, sizeof(V)) == 0;
}

class TransformTest : public ::testing::Test {
protected:
    TransformTest() : engine(Engine::Options{}) {}
    Transform& make(const char* name, Transform* parent = nullptr) {
        return engine.world().createObject(name, parent).transform();
    }
    Engine engine;
};

TEST_F(TransformTest, ChildrenFollowWhenAnAncestorMovesOrTheyChangeParent) {
    Transform& a = make("A");
    Transform& b = make("B", &a);
    Transform& c = make("C", &b);
    c.setLocalPosition({1, 0, 0});
    EXPECT_EQ(c.position(), glm::vec3(1, 0, 0)); // read once, so the pose is kept

    a.setLocalPosition({0, 5, 0});
    EXPECT_EQ(c.position(), glm::vec3(1, 5, 0));
    b.setLocalEulerAngles({0, 0, 90});
    EXPECT_LT(glm::distance(c.position(), glm::vec3(0, 6, 0)), 1e-5f);
    a.setLocalScale({2, 2, 2});
    EXPECT_LT(glm::distance(c.position(), glm::vec3(0, 7, 0)), 1e-5f);
    EXPECT_EQ(c.lossyScale(), glm::vec3(2, 2, 2));

    // Out from under A, keeping the local pose: only its own offset is left.
    c.setParent(nullptr, false);
    EXPECT_EQ(c.position(), glm::vec3(1, 0, 0));
    EXPECT_EQ(c.lossyScale(), glm::vec3(1, 1, 1));
    // Under B again, keeping the world pose: nothing moves, the local pose changes.
    Transform& d = make("D", &c);
    d.setLocalPosition({0, 1, 0});
    EXPECT_EQ(d.position(), glm::vec3(1, 1, 0));
    c.setParent(&b, true);
    EXPECT_LT(glm::distance(c.position(), glm::vec3(1, 0, 0)), 1e-5f);
    EXPECT_LT(glm::distance(d.position(), glm::vec3(1, 1, 0)), 1e-5f);
    // And the grandchild follows the new parent's next move.
    a.setLocalPosition({0, 0, 3});
    EXPECT_LT(glm::distance(d.position(), glm::vec3(1, -4, 3)), 1e-5f);
    EXPECT_TRUE(sameBits(d.localToWorldMatrix(), walkMatrix(d)));
}

TEST_F(TransformTest, KeptPosesMatchAWalkUpTheParentsAfterRandomEdits) {
    std::mt19937 rng(7);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto vec = [&](float lo, float hi) {
        return glm::vec3(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi));
    };
    std::vector<Transform*> all;
    for (int i = 0; i < 24; ++i) {
        Transform* parent = all.empty() || i % 5 == 0 ? nullptr : all[rng() % all.size()];
        all.push_back(&make(("T" + std::to_string(i)).c_str(), parent));
    }
    auto pick = [&]() -> Transform& { return *all[rng() % all.size()]; };

    for (int step = 0; step < 3000; ++step) {
        Transform& t = pick();
        switch (rng() % 10) {
        case 0:
            t.setLocalPosition(vec(-5, 5));
            break;
        case 1:
            t.setLocalEulerAngles(vec(-180, 180));
            break;
        case 2:
            t.setLocalScale(vec(0.5f, 2));
            break;
        case 3:
            t.setPosition(vec(-5, 5));
            break;
        case 4:
            t.setRotation(Transform::quatFromEuler(vec(-180, 180)));
            break;
        case 5:
            t.rotate(vec(-30, 30), rng() % 2 == 0);
            break;
        case 6:
            t.translate(vec(-1, 1), rng() % 2 == 0);
            break;
        case 7:
            t.setParent(rng() % 4 == 0 ? nullptr : &pick(), rng() % 2 == 0);
            break;
        case 8:
            t.setSiblingIndex(rng() % 3);
            break;
        default:
            t.setLocalPosition(t.localPosition());
            break; // same value: the kept pose stays
        }
        // Reads in between fill the caches that the next edits must invalidate.
        const Transform& r = pick();
        (void)r.position();
        (void)r.rotation();
        if (step % 50 != 0) continue;
        for (const Transform* x : all) {
            ASSERT_TRUE(sameBits(x->localToWorldMatrix(), walkMatrix(*x))) << "step " << step;
            ASSERT_TRUE(sameBits(x->rotation(), walkRotation(*x))) << "step " << step;
            ASSERT_TRUE(sameBits(x->lossyScale(), walkScale(*x))) << "step " << step;
            ASSERT_TRUE(sameBits(x->position(), walkPosition(*x))) << "step " << step;
            ASSERT_TRUE(sameBits(x->worldToLocalMatrix(), glm::inverse(walkMatrix(*x)))) << "step " << step;
        }
    }
}

} // namespace
