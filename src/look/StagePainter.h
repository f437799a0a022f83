#pragma once

#include "look/Confetti.h"
#include "look/PropArt.h"
#include "look/Shapes.h"
#include "look/Theme.h"
#include "platform/render/Painters.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Ref.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <vector>

namespace sb {

class Camera;
class LevelManager;

// Paints the stage through the main camera in the level's theme: sky and backdrop, ground,
// sandbag (from its joints) with its tears as slits on its face, buckets with the sand falling
// in and their grainy fill, the knife in its skin, the mechanics in their art, and every
// emitter's particles in the equipped sand skin. A new stage fades in; a win throws confetti over
// the UI. Objects are recognised by their tags (core/TagName.h and the props' paint functions); anything
// else with a solid box collider shows as a plain lit box.
class StagePainter : public ScenePainter {
public:
    explicit StagePainter(const look::PropPainters& painters = look::propPainters()) : painters_(&painters) {}
    void paint(EngineContext& engine, Renderer& r) override;
    void paintOver(EngineContext& engine, Renderer& r) override;
    void skipEffects() override;

private:
    struct BagShape {
        std::size_t first = 0, count = 0; // its rings in rings_
    };
    struct BucketShot {
        glm::mat4 model;
        float fill = 0.f;
        std::size_t heap = 0; // its entry in heaps_
    };
    // Where the sand of a bucket has landed, column by column across its width: the settled
    // sand is drawn as a heap under where the stream arrives.
    static constexpr int kHeapColumns = 24;
    struct Heap {
        const GameObject* bucket = nullptr;
        std::array<float, kHeapColumns> landed{};
        float height[kHeapColumns]{};
        bool met = false;    // the requirement was met when last drawn
        double metAt = -1.0; // when it was crossed (unscaled time)
    };
    Heap& heapOf(const GameObject& bucket);
    void shapeHeap(Heap& heap, float fill) const;
    void paintBag(Renderer& r, GameObject& bag, float time);
    float shownJoint(const Transform& joint, float time);
    void paintSlit(Renderer& r, const GameObject& slit);
    void paintBucket(Renderer& r, GameObject& bucket, const ParticlePalette& sand, double now);
    void paintInflow(Renderer& r, EngineContext& engine, const ParticlePalette& sand);
    void paintBackdrop(Renderer& r, const glm::mat4& viewProj, float time);
    void watchStage(EngineContext& engine, double now);
    void celebrate(EngineContext& engine, glm::vec3 at, double now);
    LevelManager* levels(EngineContext& engine);

    const look::PropPainters* painters_;
    const look::Theme* theme_ = nullptr;
    std::vector<glm::mat4> glass_; // the buckets' fronts, drawn last
    std::vector<BucketShot> buckets_;
    std::vector<Heap> heaps_; // of this stage's buckets
    std::vector<const GameObject*> slits_;
    std::vector<look::Ring> rings_, scratchRings_;
    std::vector<BagShape> bags_;
    // The bag's joints as shown (of this stage): their width eases down as the bag empties.
    struct ShownJoint {
        const Transform* joint = nullptr;
        float k = 1.f, time = 0.f;
    };
    std::vector<ShownJoint> joints_;
    std::vector<MeshVertex> tris_;
    std::vector<float> inflow_[10];
    std::vector<std::uint32_t> inflowColor_;
    float groundTop_ = 0.f, groundBack_ = 1.f;
    CompRef<LevelManager> levels_;
    const GameObject* stage_ = nullptr;
    double stageSince_ = -1.0;
    std::vector<const GameObject*> fullBuckets_; // of this stage, already celebrated
    glm::vec3 celebrate_{0.f};
    bool celebrateNow_ = false;
    look::Confetti confetti_;

    // The cut: a fading trail behind the knife's tip while it moves fast, and a burst of sand
    // and a spark where a tear opens. The win: a white flash and a jolt. All under 0.6 s.
    static constexpr int kTrail = 10;
    struct TrailPoint {
        glm::vec3 at{0.f};
        double time = -1.0;
    };
    std::array<TrailPoint, kTrail> trail_{};
    int trailHead_ = 0;
    bool knifeSeen_ = false;
    glm::vec3 knifeTip_{0.f};
    struct Burst {
        glm::vec3 at{0.f};
        double time = -1.0;
    };
    std::array<Burst, 6> bursts_{};
    int burstNext_ = 0;
    std::vector<const GameObject*> seenSlits_; // of this stage
    double flashAt_ = -1.0;
    double effectsSkippedAt_ = -1.0;
    ObjRef completedPanel_;
    // A mechanic's first seconds on a stage: a line saying what it does, over it.
    const GameObject* hintGear_ = nullptr;
    const GameObject* hintPile_ = nullptr;
    double hintsSince_ = -1.0;
    void paintHints(Renderer& r, const Camera& cam, double now);
    void paintTrail(Renderer& r, double now);
    void paintBursts(Renderer& r, double now, const ParticlePalette& sand);
};

} // namespace sb
