#pragma once

#include "platform/particles/ParticleEmitter.h"
#include "platform/render/Painters.h"
#include "platform/render/TextCache.h"
#include "platform/ui/Image.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Text.h"
#include "platform/util/Color.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sb {

// A lit-mesh vertex (world space).
struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

// Draws what a frame needs with OpenGL 3.3 core: flat 2D shapes, icons and text in game-view
// pixels (origin bottom left), lit boxes and meshes, and particles as instanced sprites. Knows
// nothing of the game: the scene and UI painters feed it.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs a current GL context; false with a reason.
    bool init(std::string& error);
    // Frees the GL objects while the context still exists; the renderer then draws nothing.
    void release();
    // After the GL context was lost and given back: every GL object made again, and what the
    // renderer knew of them (the icon atlas's cells, the particle buffers' size) forgotten.
    bool recreate(std::string& error);
    bool ready() const { return prog2D_[0] != 0; }
    // Where sprite names get their shape and icon; without one every sprite is a plain rectangle.
    void setSprites(const SpriteSource* sprites) { sprites_ = sprites; }

    // The game view is a viewW × viewH rectangle at (viewX, viewY) of the drawable; the rest is
    // painted in the letterbox colour. `shake` moves the whole view by some pixels.
    void beginFrame(int drawableW, int drawableH, int viewX, int viewY, int viewW, int viewH, Color letterbox,
                    glm::vec2 shake = {0.f, 0.f});
    void endFrame();
    float viewWidth() const { return static_cast<float>(viewW_); }
    float viewHeight() const { return static_cast<float>(viewH_); }

    // 2D.
    void rect(const Rect& r, Color c);
    void gradient(const Rect& r, Color top, Color bottom);
    void roundedRect(const Rect& r, float radius, Color c, FillMethod fill = FillMethod::None,
                     float amount = 1.f);
    void sprite(const std::string& name, const Rect& r, Color c, FillMethod fill = FillMethod::None,
                float amount = 1.f);
    void text(const std::string& s, const std::string& font, float pixelSize, const Rect& r, Color c,
              TextAlign align = TextAlign::Center);
    // Width in pixels the text would take.
    float textWidth(const std::string& s, const std::string& font, float pixelSize);

    // 3D, seen through the camera set last.
    // `pixelsPerUnit`: on-screen pixels of one world unit at distance 1 from the camera.
    void setCamera(const glm::mat4& viewProjection, const glm::vec3& right, const glm::vec3& up,
                   const glm::vec3& forward, float pixelsPerUnit);
    void box(const glm::mat4& model, Color c);
    void mesh(const std::vector<MeshVertex>& triangles, Color c);
    // Particles of one emitter; with a palette the grains take its colours, varied per grain.
    // Each grain is a point sprite: its disc, stretched along its screen velocity by `streak`
    // seconds of its motion (at most three radii) where it moves fast enough for a trail to
    // read, so a stream reads as one pour rather than dots. Dense clouds (where trails would not
    // show) get no trails. Emitters drawn alike one after the other share one draw.
    // `burst`: the particles were all emitted at once (colours then vary by index; drawn as
    // instanced quads).
    void particles(const ParticleView& v, const ParticlePalette* palette, float time, float sizeScale = 1.f,
                   float streak = 0.f, bool burst = false);

    // The game view of the frame just drawn, RGBA, top row first.
    std::vector<std::uint8_t> readView() const;
    std::int64_t frameNumber() const { return frame_; }

private:
    struct V2 {
        float x, y, u, v;
        std::uint8_t rgba[4];
        float lx, ly, hx, hy, radius, mode, fill;
    };
    // A grain drawn as a point: position and size, colour, remaining and start lifetime, velocity.
    struct PointVertex {
        float x, y, z, size;
        std::uint32_t color;
        float remaining, start;
        float vx, vy, vz;
    };
    void quad(const Rect& r, glm::vec4 uv, Color top, Color bottom, float radius, float mode, float fill);
    void setBlend(bool on);
    void bindTexture(unsigned tex);
    // Draws what is queued: the streaked grains, then the 2D batch (only one of them can hold
    // anything drawn before the other).
    void flush2D();
    void flushGrains();
    void iconUv(const std::string& name, glm::vec4& uv);

    // 2D programs: shapes, shapes with a radial fill, textured, textured with a radial fill.
    unsigned prog2D_[4]{};
    unsigned progMesh_ = 0, progBox_ = 0, progParticles_ = 0, progPoints_ = 0;
    unsigned vaoPoints_ = 0, vboPoints_ = 0;
    std::vector<PointVertex> points_;
    bool blend_ = true;
    bool batchRadial_ = false; // a quad of the batch has a radial fill
    bool batchOpaque_ = false; // the batch is one opaque rectangle, drawn without blending
    float pixelsPerUnit_ = 800.f;
    unsigned vao2D_ = 0, vbo2D_ = 0;
    unsigned vaoBox_ = 0, vboBox_ = 0;
    unsigned vaoMesh_ = 0, vboMesh_ = 0;
    unsigned vaoParticles_ = 0, vboCorner_ = 0;
    unsigned vboP_[10]{}; // px, py, pz, size, colour, remaining and start lifetime, vx, vy, vz
    std::size_t particleCapacity_ = 0;
    // How the grains queued in points_ (from consecutive emitters drawn alike) are drawn: one
    // upload and one draw for all of them.
    struct GrainBatch {
        bool usePalette = false;
        float palette[9]{};
        float scale = 1.f, time = 0.f, streak = 0.f;
    };
    GrainBatch grains_;
    unsigned atlas_ = 0, white_ = 0, boundTex_ = 0;
    const SpriteSource* sprites_ = nullptr;
    std::map<std::string, int> iconCells_;
    int nextCell_ = 0;
    std::vector<V2> batch_;
    std::unique_ptr<TextCache> text_;
    glm::mat4 viewProj_{1.f};
    glm::vec3 camRight_{1, 0, 0}, camUp_{0, 1, 0}, camForward_{0, 0, 1};
    int viewX_ = 0, viewY_ = 0, viewW_ = 540, viewH_ = 960;
    std::int64_t frame_ = 0;
};

} // namespace sb
